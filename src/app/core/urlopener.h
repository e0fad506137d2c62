#pragma once

#include <QUrl>

namespace quillon {

// Where the application's web links and files go: the desktop's default handler in the
// application, a recorder in tests.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether a handler took the address.
    virtual bool openUrl(const QUrl& url) = 0;
};

}  // namespace quillon
