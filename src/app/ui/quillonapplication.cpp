/*
 * Sets the application's names and version, which QSettings uses to find its storage. notify
 * catches any exception thrown while an event is delivered. reportUnexpectedError writes each
 * error to stderr and shows at most one warning box at a time.
 */
#include "app/ui/quillonapplication.h"

#include <QMessageBox>
#include <QMetaObject>

#include <cstdio>
#include <exception>
#include <new>

namespace quillon {

QuillonApplication::QuillonApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QStringLiteral("Quillon"));
    setOrganizationDomain(QStringLiteral("quillon.app"));
    setApplicationName(QStringLiteral("Quillon"));
    setApplicationDisplayName(QStringLiteral("Quillon"));
    // QStringLiteral needs a literal, so QUILLON_VERSION must expand to a string literal.
    setApplicationVersion(QStringLiteral(QUILLON_VERSION));
}

bool QuillonApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        reportUnexpectedError(tr("There is not enough memory to finish the operation."));
    } catch (const std::exception& e) {
        reportUnexpectedError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportUnexpectedError(tr("An unknown error occurred."));
    }
    // The failed event counts as not handled.
    return false;
}

void QuillonApplication::reportUnexpectedError(const QString& detail) {
    std::fprintf(stderr, "Quillon: unexpected error: %s\n", qPrintable(detail));
    // While a warning is open, later errors reach only stderr.
    if (m_reporting) return;
    m_reporting = true;
    // Shown from the event loop, not from inside the handler that failed.
    QMetaObject::invokeMethod(
        this,
        [this, detail] {
            auto* box = new QMessageBox(QMessageBox::Warning, tr("Quillon"),
                                        tr("The operation could not be completed"), QMessageBox::Ok,
                                        activeWindow());
            box->setInformativeText(
                tr("An unexpected error occurred: %1. Your saved projects are not affected.")
                    .arg(detail));
            box->setAttribute(Qt::WA_DeleteOnClose);
            // Clearing the flag when the box closes lets the next error show a new box.
            connect(box, &QMessageBox::finished, this, [this] { m_reporting = false; });
            box->open();
        },
        Qt::QueuedConnection);
}

}  // namespace quillon
