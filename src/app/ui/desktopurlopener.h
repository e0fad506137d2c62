#pragma once

#include "app/core/urlopener.h"

namespace quillon {

// Opens addresses with the desktop's handler for them (the web browser, the file manager).
class DesktopUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override;
};

}  // namespace quillon
