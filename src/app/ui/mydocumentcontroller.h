#pragma once

#include "base/result.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

namespace quillon {

class CollageCreatorWindow;

// The application's documents: one window per open project. It makes new projects, opens
// packages (raising the window of one that is open already), keeps the recent documents, and
// quits after asking about every edited project in turn. It also connects the document
// commands (New, Open, Open Recent, Quit) in every window's menus; the application delegate
// connects the rest when it hears of the window.
class MyDocumentController : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaximumRecentDocuments = 10;

    explicit MyDocumentController(QObject* parent = nullptr);
    ~MyDocumentController() override;

    // A window with a new, untitled project.
    CollageCreatorWindow* newDocument();
    // The window of the project at path: the open one raised, or a new one. A package or design
    // that cannot be opened opens no window; the alerts say why. Null then.
    CollageCreatorWindow* openDocumentWithContentsOfURL(const QString& path);
    // The panel that chooses projects to open.
    void openDocument();
    // Closes every window, asking about each edited project in turn; stops at a Cancel.
    void terminate();

    QList<CollageCreatorWindow*> documents() const;
    QStringList recentDocumentURLs() const;
    void noteNewRecentDocumentURL(const QString& path);
    // Drops path from the recent documents, if it is there.
    void forgetRecentDocumentURL(const QString& path);
    void clearRecentDocuments();

    // The alert shown without a window (an open that failed), if any.
    QMessageBox* pendingAlert() const { return m_alert; }

signals:
    // A project window opened, its menus built; it shows already.
    void documentWindowOpened(CollageCreatorWindow* window);
    // The last window closed and no alert is left: the application has nothing to show.
    void nothingLeftOpen();

private:
    CollageCreatorWindow* adopt(CollageCreatorWindow* window);
    void connectApplicationCommands(CollageCreatorWindow* window);
    void rebuildRecentMenus();
    // Shows the alerts one after another, each application-modal.
    void showAlertsWithoutWindow(std::vector<Error> alerts);
    void checkWhetherAnythingIsOpen();
    void closeNext(QList<QPointer<CollageCreatorWindow>> remaining);

    // A window as adopted. The object address is kept apart from the guarded pointer because a
    // window that is being destroyed is no longer a CollageCreatorWindow: its entry is found by
    // the bare QObject address, without touching the object.
    struct OpenWindow {
        const QObject* object;
        QPointer<CollageCreatorWindow> window;
    };

    QList<OpenWindow> m_windows;
    QPointer<QMessageBox> m_alert;
    std::vector<Error> m_alertsToShow;
    int m_untitledCount = 0;
};

}  // namespace quillon
