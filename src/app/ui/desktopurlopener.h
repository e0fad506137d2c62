#pragma once

#include "app/core/urlopener.h"

#include <QUrl>

class QWidget;

namespace quillon {

// Opens addresses with the desktop's default handler (the web browser for web pages).
class DesktopUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override;

    // The one the application's windows use.
    static DesktopUrlOpener& shared();
};

// Opens the address; when no handler takes it, tells the user on the window (without blocking)
// and names the address so that it can be typed in by hand. Answers whether it opened.
bool openUrlOrTell(UrlOpener& opener, const QUrl& url, QWidget* window);

}  // namespace quillon
