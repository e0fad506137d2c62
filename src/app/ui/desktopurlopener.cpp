/*
 * Opens addresses through the desktop's handler and, when no handler takes one, warns on the given
 * window without blocking. The shared opener is one instance made on first use.
 */
#include "app/ui/desktopurlopener.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QWidget>

namespace quillon {

bool DesktopUrlOpener::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

DesktopUrlOpener& DesktopUrlOpener::shared() {
    // A function-local static is built on the first call, and every later call answers that same
    // object.
    static DesktopUrlOpener opener;
    return opener;
}

bool openUrlOrTell(UrlOpener& opener, const QUrl& url, QWidget* window) {
    if (opener.openUrl(url)) return true;
    // The box is a child of window and is shown with open() rather than exec(), so this returns
    // false at once. The address is selectable so it can be copied, and the box deletes itself
    // when closed.
    auto* box = new QMessageBox(QMessageBox::Warning, QObject::tr("Couldn't open the page"),
                                QObject::tr("No web browser took the address. You can open it "
                                            "by hand:\n%1")
                                    .arg(url.toString()),
                                QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("linkFailureAlert"));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

}  // namespace quillon
