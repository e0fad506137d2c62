#pragma once

#include "base/result.h"
#include "model/collage.h"
#include "model/collagepicturesource.h"

#include <QByteArray>

#include <memory>
#include <vector>

class QSettings;

namespace quillon {

class CollageDocument;

// What loading a design gives the window: the collage to show, or none when the design could
// not be opened (the window then keeps its empty grid collage), and what to tell the user.
struct DesignLoad {
    std::unique_ptr<Collage> collage;
    // Pictures the design names were not in the store and were left out of it, with the cells
    // that showed them; every other cell stays. Told first, even when the design is then
    // refused.
    bool lostPictures = false;
    // Pictures of the package could not be read (no permission, a failing disk): the pictures
    // the design names that no readable file holds stay in the collage, without an image, and
    // the document carries the unread files into the next save.
    bool unreadablePictures = false;
    bool couldNotOpen = false;

    // The alerts to show, in order: the lost or unreadable pictures, then the refusal.
    [[nodiscard]] std::vector<Error> alerts() const;
};

// The model side of opening a project window: the design file that the document read is turned
// into the collage, reconnected to the document's pictures, checked for a size and resolution
// the program can make, and its size remembered among the user's own. Headless: the window
// shows the alerts and installs the collage.
class DesignLoader {
public:
    DesignLoader() = delete;

    // designFileData is the whole "lattix.design" file, envelope included. The collage draws
    // its pictures from source, which must outlive it. A design whose size is not a known one
    // is added to the custom sizes kept in settings.
    [[nodiscard]] static DesignLoad loadDesign(const QByteArray& designFileData,
                                               CollagePictureSource& source, QSettings& settings);
    // The same for the document the design was read with, which knows whether some of its
    // pictures could not be read.
    [[nodiscard]] static DesignLoad loadDesign(const QByteArray& designFileData,
                                               CollageDocument& document, QSettings& settings);

    // 64..48000 pixels a side and 36..1200 pixels per inch, bounds included.
    [[nodiscard]] static bool sizeIsValid(qint64 width, qint64 height, qint64 resolution);

    [[nodiscard]] static Error lostPicturesAlert();
    [[nodiscard]] static Error unreadablePicturesAlert();
    [[nodiscard]] static Error couldNotOpenAlert();
};

}  // namespace quillon
