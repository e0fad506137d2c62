#include "document/designloader.h"

#include "document/collagedocument.h"
#include "document/workwithfileformat.h"
#include "model/pvcollagesize.h"
#include "mosaic/collagefactory.h"

#include <QCoreApplication>
#include <QImage>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace quillon {

namespace {

DesignLoad couldNotOpen(bool lostPictures, bool unreadablePictures) {
    DesignLoad load;
    load.lostPictures = lostPictures;
    load.unreadablePictures = unreadablePictures;
    load.couldNotOpen = true;
    return load;
}

// The JSON inside the envelope. A design file may be hundreds of megabytes, so a payload that runs
// to the end of the file, as every written one does, is read where it lies rather than copied:
// the file's own terminating zero then ends the text for the parser too.
// The returned bytes then share the file's and must not outlive it.
std::optional<QByteArray> payloadOf(const QByteArray& designFileData) {
    const std::optional<WorkWithFileFormat::PayloadRange> range =
        WorkWithFileFormat::payloadRange(designFileData);
    if (!range) return std::nullopt;
    if (range->offset + range->length == designFileData.size()) {
        return QByteArray::fromRawData(designFileData.constData() + range->offset, range->length);
    }
    return designFileData.sliced(range->offset, range->length);
}

// Whether some pictures of the source's own files could not be read: asked once the pictures
// the design names have been looked for.
using UnreadableCheck = std::function<bool()>;

DesignLoad load(const QByteArray& designFileData, CollagePictureSource& source, QSettings& settings,
                const UnreadableCheck& someUnreadable);

}  // namespace

std::vector<Error> DesignLoad::alerts() const {
    std::vector<Error> shown;
    if (unreadablePictures) {
        shown.push_back(DesignLoader::unreadablePicturesAlert());
    } else if (lostPictures) {
        shown.push_back(DesignLoader::lostPicturesAlert());
    }
    if (couldNotOpen) shown.push_back(DesignLoader::couldNotOpenAlert());
    return shown;
}

DesignLoad DesignLoader::loadDesign(const QByteArray& designFileData, CollagePictureSource& source,
                                    QSettings& settings) {
    return load(designFileData, source, settings, [] { return false; });
}

DesignLoad DesignLoader::loadDesign(const QByteArray& designFileData, CollageDocument& document,
                                    QSettings& settings) {
    return load(designFileData, document, settings, [&document] {
        const PictureStore::Containers& containers =
            document.pictureStore().imageWrapperContainers();
        return std::any_of(containers.begin(), containers.end(), [](const auto& container) {
            return container->md5IsKnown() &&
                   container->readState() == PVRegularFileWrapperContainer::ReadState::Unreadable;
        });
    });
}

namespace {

DesignLoad load(const QByteArray& designFileData, CollagePictureSource& source, QSettings& settings,
                const UnreadableCheck& someUnreadable) {
    const std::optional<QByteArray> payload = payloadOf(designFileData);
    if (!payload) return couldNotOpen(false, false);
    Result<std::unique_ptr<Collage>> made = collageFromJsonData(*payload);
    if (!made) return couldNotOpen(false, false);
    std::unique_ptr<Collage> collage = std::move(made).value();
    collage->setPictureSource(&source);

    bool lostPictures = false;
    const QStringList ids = collage->images();
    std::vector<qint64> missing;
    source.prefetchDrawingSizeImages(ids, ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QImage image = source.getDrawingSizeImage(ids[i], ids.size());
        if (image.isNull()) {
            missing.push_back(i);
        } else {
            collage->insertNsImage(ids[i], image);
        }
    }
    bool mainPictureMissing = false;
    if (!collage->mainImagePath().isEmpty()) {
        collage->setBackgroundImageByMd5(collage->mainImagePath());
        mainPictureMissing = collage->mainImage().isNull();
    }
    // A picture that no readable file holds may be one that could not be read: then it stays,
    // so that the next save keeps it, and shows once it can be read again.
    const bool unreadablePictures = (!missing.empty() || mainPictureMissing) && someUnreadable();
    if (!unreadablePictures) {
        // Only what is gone goes: the cells that show it are emptied, every other cell stays.
        if (!missing.empty()) {
            collage->removeMissingPictures(missing);
            lostPictures = true;
        }
        if (mainPictureMissing) {
            collage->setMainImagePath(QString());
            collage->setMainImage(QImage());
            lostPictures = true;
        }
    }

    if (!DesignLoader::sizeIsValid(collage->width(), collage->height(), collage->resolution())) {
        return couldNotOpen(lostPictures, unreadablePictures);
    }
    // A size the user has not defined yet joins their own, so that the size pop-up can show it.
    PVCollageSize::addCustomSize(
        PVCollageSize(double(collage->width()), double(collage->height()),
                      PVCollageSize::UnitPixels, collage->resolution(), true, QString()),
        settings);

    DesignLoad loaded;
    loaded.collage = std::move(collage);
    loaded.lostPictures = lostPictures;
    loaded.unreadablePictures = unreadablePictures;
    return loaded;
}

}  // namespace

bool DesignLoader::sizeIsValid(qint64 width, qint64 height, qint64 resolution) {
    const auto within = [](qint64 value, qint64 lowest, qint64 highest) {
        return value >= lowest && value <= highest;
    };
    return within(width, PVCollageSize::MinimumCustomDimension,
                  PVCollageSize::MaximumCustomDimension) &&
           within(height, PVCollageSize::MinimumCustomDimension,
                  PVCollageSize::MaximumCustomDimension) &&
           within(resolution, PVCollageSize::MinimumCustomResolution,
                  PVCollageSize::MaximumCustomResolution);
}

Error DesignLoader::lostPicturesAlert() {
    // Shown as it stands, in every language.
    return Error{QStringLiteral("Some pictures are no longer available"),
                 QStringLiteral("Some pictures used in this collage have either been moved to a "
                                "different location or removed from this computer. These "
                                "pictures will not appear in this collage.")};
}

Error DesignLoader::unreadablePicturesAlert() {
    return Error{QCoreApplication::translate("DesignLoader", "Some pictures could not be read"),
                 QCoreApplication::translate(
                     "DesignLoader",
                     "Some pictures used in this collage could not be read, perhaps because of "
                     "their permissions or a failing disk. They stay in the project, unchanged, "
                     "and appear once it is opened again when they can be read.")};
}

Error DesignLoader::couldNotOpenAlert() {
    return Error{QCoreApplication::translate("DesignLoader", "File couldn't be opened"),
                 WorkWithFileFormat::corruptFileMessage()};
}

}  // namespace quillon
