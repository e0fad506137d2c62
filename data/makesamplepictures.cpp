// quillon-make-sample-pictures: cuts the sample tile pictures out of freely licensed photographs
// at build time, so that the repository holds only the list of photographs.
//
//   quillon-make-sample-pictures --list samplepictures.txt --photos DIR --copyright FILE --out DIR
//
// Writes OUT/sample_tile_pictures_400 (400 pictures) and OUT/sample_tile_pictures_600 (600
// pictures), each made afresh; beside them SAMPLE_PICTURES_SOURCES.txt, which names for every
// picture the photograph, author, licence and crop it comes from, and
// SAMPLE_PICTURES_COPYRIGHT.txt, a copy of the photographs' copyright file with the licences'
// full texts. The pictures are the same on every run: the crops come from a fixed-seed generator
// of our own, not from the standard library's distributions, whose results vary between
// implementations.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRect>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

constexpr int kLongSide = 256;
constexpr int kQuality = 85;
// Photographs are reduced to this long side before they are cut: the smallest crops still hold
// more than kLongSide pixels, and cutting is quicker.
constexpr int kWorkingLongSide = 2048;

struct Photo {
    QString file;
    QString author;
    QString year;
    QString licence;
    QImage image;
};

struct SampleSet {
    const char* folder;
    int count;
    std::uint64_t seed;
};

constexpr std::array<SampleSet, 2> kSets = {
    {{"sample_tile_pictures_400", 400, 400}, {"sample_tile_pictures_600", 600, 600}}};

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "quillon-make-sample-pictures: %s\n", qPrintable(message));
    std::exit(1);
}

// splitmix64: small, and the same numbers everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. bound - 1.
    int below(int bound) { return bound <= 1 ? 0 : int(next() % std::uint64_t(bound)); }

private:
    std::uint64_t m_state;
};

QString licenceAddress(const QString& licence) {
    if (licence == QLatin1String("CC-BY-4.0")) {
        return QStringLiteral("https://creativecommons.org/licenses/by/4.0/");
    }
    if (licence == QLatin1String("CC-BY-SA-4.0")) {
        return QStringLiteral("https://creativecommons.org/licenses/by-sa/4.0/");
    }
    if (licence == QLatin1String("CC0-1.0")) {
        return QStringLiteral("https://creativecommons.org/publicdomain/zero/1.0/");
    }
    fail(QStringLiteral("unknown licence %1").arg(licence));
}

std::vector<Photo> readList(const QString& listPath, const QString& photoFolder) {
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) fail("cannot read " + listPath);
    std::vector<Photo> photos;
    QTextStream in(&list);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList fields = line.split(QLatin1Char('|'));
        if (fields.size() != 4)
            fail("a line of the list is not \"file | author | year | licence\"");
        Photo photo{
            fields[0].trimmed(), fields[1].trimmed(), fields[2].trimmed(), fields[3].trimmed(), {}};
        licenceAddress(photo.licence);
        QImageReader reader(QDir(photoFolder).filePath(photo.file));
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull()) fail("cannot read the photograph " + reader.fileName());
        if (std::max(image.width(), image.height()) > kWorkingLongSide) {
            image = image.scaled(kWorkingLongSide, kWorkingLongSide, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
        }
        photo.image = image.convertToFormat(QImage::Format_RGB32);
        photos.push_back(std::move(photo));
    }
    if (photos.empty()) fail("the list names no photograph");
    return photos;
}

// One crop: a picture of aspect 1:1, 4:3, 3:4, 3:2 or 2:3 whose shorter side spans a fraction
// of the photograph's shorter side, at a random place.
QRect cropFor(const QImage& photo, Random& random) {
    static constexpr std::array<std::array<int, 2>, 5> kAspects = {
        {{1, 1}, {4, 3}, {3, 4}, {3, 2}, {2, 3}}};
    static constexpr std::array<double, 4> kSpans = {1.0, 0.6, 0.35, 0.2};
    const auto& aspect = kAspects[std::size_t(random.below(int(kAspects.size())))];
    const double span = kSpans[std::size_t(random.below(int(kSpans.size())))];
    const int shortSide = std::min(photo.width(), photo.height());
    const int side = std::clamp(int(span * shortSide), std::min(kLongSide, shortSide), shortSide);
    int w = aspect[0] >= aspect[1] ? side * aspect[0] / aspect[1] : side;
    int h = aspect[1] >= aspect[0] ? side * aspect[1] / aspect[0] : side;
    // A crop the photograph cannot hold keeps its aspect within it.
    const double fit = std::min({1.0, double(photo.width()) / w, double(photo.height()) / h});
    w = std::max(1, int(w * fit));
    h = std::max(1, int(h * fit));
    return QRect(random.below(photo.width() - w + 1), random.below(photo.height() - h + 1), w, h);
}

// The photograph's title without its author ("Bridge_by_Sander_Klootwijk.jpg" gives "Bridge"),
// so that the library shows short names; the sources file names the author.
QString shortName(const QString& file) {
    const QString stem = QFileInfo(file).completeBaseName();
    const qsizetype by = stem.indexOf(QLatin1String("_by_"));
    return by > 0 ? stem.left(by) : stem;
}

void removeOldPictures(const QDir& folder) {
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files)) {
        if (!QFile::remove(entry.filePath())) fail("cannot remove " + entry.filePath());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QString listPath, photoFolder, copyrightPath, outFolder;
    const QStringList args = application.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--list") {
            listPath = args[i + 1];
        } else if (args[i] == "--photos") {
            photoFolder = args[i + 1];
        } else if (args[i] == "--copyright") {
            copyrightPath = args[i + 1];
        } else if (args[i] == "--out") {
            outFolder = args[i + 1];
        } else {
            fail("unknown option " + args[i]);
        }
    }
    if (listPath.isEmpty() || photoFolder.isEmpty() || copyrightPath.isEmpty() ||
        outFolder.isEmpty()) {
        fail("usage: --list FILE --photos DIR --copyright FILE --out DIR");
    }

    const std::vector<Photo> photos = readList(listPath, photoFolder);
    const QDir out(outFolder);
    if (!QDir().mkpath(outFolder)) fail("cannot make " + outFolder);

    QString record;
    QTextStream sources(&record);
    sources << "Quillon's sample tile pictures\n\n"
            << "Every picture in the folders sample_tile_pictures_400 and "
               "sample_tile_pictures_600 is a crop of one of the photographs below, reduced to "
            << kLongSide
            << " pixels on its longer side. The photographs come with Debian's package "
               "lomiri-wallpapers-16.04; SAMPLE_PICTURES_COPYRIGHT.txt is that package's "
               "copyright file, with the licences' full texts. Each picture is shared under the "
               "licence of its photograph.\n\n"
            << "Photographs:\n";
    for (const Photo& photo : photos) {
        sources << "  " << photo.file << " - (c) " << photo.year << " " << photo.author << ", "
                << photo.licence << " (" << licenceAddress(photo.licence) << ")\n";
    }
    sources << "\nPictures (picture: photograph, crop x,y,width,height of the photograph reduced "
               "to "
            << kWorkingLongSide << " pixels on its longer side):\n";

    for (const SampleSet& set : kSets) {
        const QString folderName = QString::fromLatin1(set.folder);
        if (!out.mkpath(folderName)) fail("cannot make " + out.filePath(folderName));
        const QDir folder(out.filePath(folderName));
        removeOldPictures(folder);
        Random random(set.seed);
        std::vector<int> cut(photos.size(), 0);
        // The same crop twice would be the same picture, which the library takes once.
        std::vector<std::set<std::array<int, 4>>> taken(photos.size());
        for (int i = 0; i < set.count; ++i) {
            const std::size_t p = std::size_t(i) % photos.size();
            const Photo& photo = photos[p];
            QRect crop;
            do {
                crop = cropFor(photo.image, random);
            } while (!taken[p].insert({crop.x(), crop.y(), crop.width(), crop.height()}).second);
            const QImage picture = photo.image.copy(crop).scaled(
                kLongSide, kLongSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            const QString name = QStringLiteral("%1_%2.jpg")
                                     .arg(shortName(photo.file))
                                     .arg(++cut[p], 3, 10, QLatin1Char('0'));
            QImageWriter writer(folder.filePath(name), "jpeg");
            writer.setQuality(kQuality);
            writer.setOptimizedWrite(true);
            if (!writer.write(picture)) fail("cannot write " + writer.fileName());
            sources << "  " << folderName << "/" << name << ": " << photo.file << ", " << crop.x()
                    << "," << crop.y() << "," << crop.width() << "," << crop.height() << "\n";
        }
    }
    sources.flush();

    QSaveFile recordFile(out.filePath(QStringLiteral("SAMPLE_PICTURES_SOURCES.txt")));
    if (!recordFile.open(QIODevice::WriteOnly) || recordFile.write(record.toUtf8()) < 0 ||
        !recordFile.commit()) {
        fail("cannot write " + recordFile.fileName());
    }
    const QString copyright = out.filePath(QStringLiteral("SAMPLE_PICTURES_COPYRIGHT.txt"));
    QFile::remove(copyright);
    if (!QFile::copy(copyrightPath, copyright)) fail("cannot copy " + copyrightPath);
    return 0;
}
