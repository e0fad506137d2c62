#pragma once

#include "base/result.h"

#include <QString>

#include <functional>

namespace quillon {

// What the desktop offers for sending a picture out of the application beyond web links: its
// mail composer, its desktop picture and its default picture viewer. Each one may be missing;
// the share menu and the print command ask before they offer it. The window implements it over
// the desktop's own tools, tests with a recorder.
//
// The completions come later, on the GUI thread, never from inside the request.
class DesktopSharing {
public:
    virtual ~DesktopSharing() = default;

    // Whether the desktop has a way to start a new mail message with an attachment.
    virtual bool canComposeEmail() const = 0;
    // A new message in the desktop's mail program with the picture attached and the body text.
    virtual void composeEmail(const QString& attachment, const QString& body,
                              std::function<void(Status)> done) = 0;

    // Whether the running desktop lets the application set its desktop picture.
    virtual bool canSetDesktopPicture() const = 0;
    // Makes a lasting copy of the picture the desktop picture, so that the picture itself may
    // go afterwards.
    virtual void setDesktopPicture(const QString& picture, std::function<void(Status)> done) = 0;

    // The plain name of the program that opens JPEG pictures by default ("Image Viewer",
    // "ImageMagick"); empty when the desktop names none.
    virtual QString defaultPictureViewerName() const = 0;
};

}  // namespace quillon
