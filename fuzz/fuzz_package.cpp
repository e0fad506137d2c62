// libFuzzer target for the template description of a package: the input becomes
// "TemplateInfo.plist" of an otherwise valid package, which is then opened. Whatever the file
// holds, the package opens, with the description or without it.
#include "document/collagedocument.h"
#include "document/workwithfileformat.h"
#include "mosaic/gridcollage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace quillon;

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A package of a new design and no pictures, made once; each input replaces its description.
struct Fixture {
    Fixture() : package(folder.filePath(QStringLiteral("fuzz.quillonproj"))) {
        const Result<QByteArray> json = GridCollage().jsonStringNSData();
        if (!json || !QDir().mkpath(package + QStringLiteral("/Images")) ||
            !writeFile(package + u'/' + QLatin1StringView(CollageDocument::designFileName),
                       WorkWithFileFormat::getFileDataForActualJsonData(json.value()))) {
            std::abort();
        }
    }

    QTemporaryDir folder;
    QString package;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    const QByteArray plist(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!writeFile(
            fixture.package + u'/' + QLatin1StringView(CollageDocument::templateInfoFileName),
            plist)) {
        std::abort();
    }
    const Result<std::unique_ptr<CollageDocument>> document =
        CollageDocument::readFromPackage(fixture.package);
    if (!document) std::abort();
    return 0;
}
