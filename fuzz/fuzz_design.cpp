// libFuzzer target for opening a design: the input is the design JSON, put into a valid envelope
// and loaded with a document as the picture source, as a project window does. Whatever the text,
// the load gives a collage or says it could not open; a collage it gives has a size the program
// can make, names only pictures the document holds, can be saved and can be drawn.
#include "document/collagedocument.h"
#include "document/designloader.h"
#include "document/workwithfileformat.h"
#include "model/collagerenderer.h"

#include "fuzzpictures.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace quillon;

// Made once: the document holding the seed project's pictures, and the folder of the settings
// file that the load adds custom sizes to, so that the user's settings are never touched.
struct Fixture {
    Fixture() : settingsPath(folder.filePath(QStringLiteral("settings.ini"))) {
        int number = 0;
        for (const QByteArray& bytes : fuzzTilePictures()) {
            document.addImage(PVRegularFileWrapperContainer::withBytes(
                bytes, QStringLiteral("tile%1.png").arg(++number)));
        }
        document.addImage(PVRegularFileWrapperContainer::withBytes(fuzzMainPicture(),
                                                                   QStringLiteral("main.png")));
    }

    QTemporaryDir folder;
    QString settingsPath;
    CollageDocument document;
};

}  // namespace

// With TZ unset, the C library copies the zone name again whenever a settings sync asks for file
// times, which libFuzzer would take for a leak in every run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "UTC", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    DesignLoad load;
    {
        QSettings settings(fixture.settingsPath, QSettings::IniFormat);
        load = DesignLoader::loadDesign(WorkWithFileFormat::getFileDataForActualJsonData(json),
                                        fixture.document, settings);
    }
    // Every input starts from no custom sizes, so that its outcome never depends on those before
    // it. Qt keeps the parsed file while it is unchanged, so removing it is also what makes the
    // next run free what this one allocated, which keeps libFuzzer's leak check meaningful.
    QFile::remove(fixture.settingsPath);
    if (load.couldNotOpen != !load.collage) std::abort();
    if (!load.collage) return 0;

    const Collage& collage = *load.collage;
    if (!DesignLoader::sizeIsValid(collage.width(), collage.height(), collage.resolution())) {
        std::abort();
    }
    for (const QString& id : collage.images()) {
        if (!fixture.document.getFileWrapperContainer(id)) std::abort();
    }
    if (!collage.mainImagePath().isEmpty() && collage.mainImage().isNull()) std::abort();
    if (!collage.jsonStringNSData()) std::abort();

    // The window draws the design it opened at once; a thumbnail takes the same drawing paths.
    const QSize thumbnail(
        64, int(std::clamp<qint64>(64 * collage.height() / collage.width(), 1, 4096)));
    for (const bool actual : {false, true}) {
        if (renderCollage(collage, thumbnail, actual, 1, 1, nullptr).isNull()) std::abort();
    }
    return 0;
}
