/*
 * Keeps the list of open project windows, opens new and existing projects into them, and closes
 * them one by one on quit. It keeps the recent-projects list in QSettings and shows load alerts
 * that have no window to sit on. Each window is registered through adopt, which hooks its
 * destruction to remove it and to check whether anything is left. nothingLeftOpen is emitted only
 * when no window, no alert and no queued alert remains. Every change to the recent list rebuilds
 * the recent menu of each open window.
 */
#include "app/ui/mydocumentcontroller.h"

#include "app/core/projectdocument.h"
#include "app/ui/collagecreatorwindow.h"
#include "app/ui/menubarbuilder.h"
#include "document/packagepath.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>

namespace quillon {

namespace {

// The QSettings key under which the recent list is stored as a string list.
const QString kRecentDocumentsKey = QStringLiteral("recentDocuments");

// For an existing path this resolves symbolic links and "..". canonicalFilePath is empty for a
// path that does not exist, so the plain absolute path is used instead and two spellings can still
// be compared.
QString canonicalPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

MyDocumentController::MyDocumentController(QObject* parent) : QObject(parent) {}

MyDocumentController::~MyDocumentController() {
    // Deleting a window removes its entry from m_windows, so the guarded pointers are taken first.
    QList<QPointer<CollageCreatorWindow>> windows;
    for (const OpenWindow& open : m_windows) windows << open.window;
    // Deleting a pointer that was already cleared deletes null, which does nothing.
    for (const QPointer<CollageCreatorWindow>& window : windows) delete window.data();
}

CollageCreatorWindow* MyDocumentController::newDocument() {
    auto document = std::make_unique<ProjectDocument>();
    // The count only grows, so the first new project is "Untitled" and the second "Untitled 2",
    // even if the first has been closed.
    ++m_untitledCount;
    document->setUntitledName(m_untitledCount == 1 ? tr("Untitled")
                                                   : tr("Untitled %1").arg(m_untitledCount));
    return adopt(new CollageCreatorWindow(std::move(document)));
}

CollageCreatorWindow* MyDocumentController::openDocumentWithContentsOfURL(const QString& path) {
    // However it came (the command line, another start's hand-off, the Open panel, the recent
    // menu), a trailing slash or ".." does not change which package is meant.
    QString package = PackagePath::clean(path);
    // A file inside a package stands for the package.
    const QFileInfo info(package);
    // Example: a file /a/B.quillonproj/data.json opens the package /a/B.quillonproj.
    if (info.isFile() && info.dir().dirName().endsWith(QLatin1String(".quillonproj"))) {
        package = info.absolutePath();
    }
    const QString wanted = canonicalPath(package);
    // A project already open is brought to the front instead of being opened twice. Untitled
    // windows have an empty file name, so they never match.
    for (const OpenWindow& open : m_windows) {
        CollageCreatorWindow* window = open.window.data();
        if (window && !window->document().fileName().isEmpty() &&
            canonicalPath(window->document().fileName()) == wanted) {
            window->show();
            window->raise();
            window->activateWindow();
            return window;
        }
    }
    QSettings settings;
    ProjectDocument::Opening opening = ProjectDocument::openPackage(package, settings);
    if (!opening.document) {
        // A recent project that is gone stays gone: the menu no longer offers it.
        if (opening.missing) forgetRecentDocumentURL(path);
        showAlertsWithoutWindow(std::move(opening.alerts));
        return nullptr;
    }
    noteNewRecentDocumentURL(opening.document->fileName());
    return adopt(new CollageCreatorWindow(std::move(opening.document)));
}

void MyDocumentController::openDocument() {
    auto* panel = new QFileDialog(QApplication::activeWindow(), tr("Open"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Directory mode, because a project package is a folder; the name filter narrows which folders
    // are shown.
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setFileMode(QFileDialog::Directory);
    panel->setNameFilter(tr("Quillon projects (*.quillonproj)"));
    connect(panel, &QFileDialog::filesSelected, this, [this](const QStringList& paths) {
        for (const QString& path : paths) openDocumentWithContentsOfURL(path);
    });
    panel->open();
}

void MyDocumentController::terminate() {
    QList<QPointer<CollageCreatorWindow>> remaining;
    for (const OpenWindow& open : m_windows) {
        if (open.window) remaining << open.window;
    }
    closeNext(remaining);
}

// Closes windows in sequence. Each tryToClose reports through its callback, and only a window that
// closed leads on to the next. So a cancelled close stops the quit and leaves the rest open.
// Pointers cleared in the meantime are skipped.
void MyDocumentController::closeNext(QList<QPointer<CollageCreatorWindow>> remaining) {
    while (!remaining.isEmpty() && !remaining.first()) remaining.removeFirst();
    if (remaining.isEmpty()) return;
    CollageCreatorWindow* window = remaining.takeFirst();
    // remaining is captured by value and holds the windows after this one.
    window->tryToClose([this, remaining](bool closed) {
        if (closed) closeNext(remaining);
    });
}

QList<CollageCreatorWindow*> MyDocumentController::documents() const {
    QList<CollageCreatorWindow*> open;
    for (const OpenWindow& entry : m_windows) {
        if (entry.window) open << entry.window.data();
    }
    return open;
}

QStringList MyDocumentController::recentDocumentURLs() const {
    return QSettings().value(kRecentDocumentsKey).toStringList();
}

void MyDocumentController::noteNewRecentDocumentURL(const QString& path) {
    if (path.isEmpty()) return;
    QStringList recent = recentDocumentURLs();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > kMaximumRecentDocuments) recent.removeLast();
    QSettings().setValue(kRecentDocumentsKey, recent);
    rebuildRecentMenus();
}

void MyDocumentController::forgetRecentDocumentURL(const QString& path) {
    QStringList recent = recentDocumentURLs();
    // When path was not listed, nothing is stored and no menu is rebuilt.
    if (recent.removeAll(path) == 0) return;
    QSettings().setValue(kRecentDocumentsKey, recent);
    rebuildRecentMenus();
}

void MyDocumentController::clearRecentDocuments() {
    QSettings().remove(kRecentDocumentsKey);
    rebuildRecentMenus();
}

CollageCreatorWindow* MyDocumentController::adopt(CollageCreatorWindow* window) {
    const QObject* object = window;
    m_windows << OpenWindow{object, window};
    // destroyed comes from ~QWidget, when the object is no longer a CollageCreatorWindow and its
    // QPointer not yet cleared: only the addresses are compared.
    connect(window, &QObject::destroyed, this, [this, object] {
        m_windows.removeIf([object](const OpenWindow& open) { return open.object == object; });
        checkWhetherAnythingIsOpen();
    });
    connect(window, &CollageCreatorWindow::documentSaved, this,
            &MyDocumentController::noteNewRecentDocumentURL);
    // Every window has its own menu bar, so each one needs its own New, Open and Quit connections.
    connectApplicationCommands(window);
    rebuildRecentMenus();
    window->show();
    emit documentWindowOpened(window);
    return window;
}

void MyDocumentController::connectApplicationCommands(CollageCreatorWindow* window) {
    MenuBarBuilder::connectAction(window, "newDocument", this, [this] { newDocument(); });
    MenuBarBuilder::connectAction(window, "openDocument", this, [this] { openDocument(); });
    MenuBarBuilder::connectAction(window, "terminate", this, [this] { terminate(); });
}

void MyDocumentController::rebuildRecentMenus() {
    const QStringList recent = recentDocumentURLs();
    for (const OpenWindow& open : m_windows) {
        CollageCreatorWindow* window = open.window.data();
        if (!window) continue;
        QMenu* menu = MenuBarBuilder::menuNamed(window, QStringLiteral("openRecentMenu"));
        if (!menu) continue;
        menu->clear();
        for (const QString& path : recent) {
            // A name is shown as it stands: an ampersand in it is no access key.
            QString title = QFileInfo(path).completeBaseName();
            // For example, "A & B" becomes "A && B", which the menu displays as "A & B".
            title.replace(u'&', QStringLiteral("&&"));
            QAction* open = menu->addAction(title);
            open->setToolTip(path);
            connect(open, &QAction::triggered, this,
                    [this, path] { openDocumentWithContentsOfURL(path); });
        }
        menu->addSeparator();
        QAction* clear = menu->addAction(tr("Clear Menu"));
        clear->setObjectName(QStringLiteral("clearRecentDocuments"));
        clear->setEnabled(!recent.isEmpty());
        connect(clear, &QAction::triggered, this, &MyDocumentController::clearRecentDocuments);
        // This is what enables the submenu that MenuBarBuilder left disabled.
        menu->setEnabled(true);
    }
}

void MyDocumentController::showAlertsWithoutWindow(std::vector<Error> alerts) {
    m_alertsToShow.insert(m_alertsToShow.end(), alerts.begin(), alerts.end());
    // Shows one alert at a time: while one is showing, new ones only queue. With nothing to show,
    // this may be the moment nothing is left open.
    if (m_alert || m_alertsToShow.empty()) {
        checkWhetherAnythingIsOpen();
        return;
    }
    const Error error = m_alertsToShow.front();
    m_alertsToShow.erase(m_alertsToShow.begin());
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Quillon"), error.title, QMessageBox::Ok);
    box->setInformativeText(error.message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    m_alert = box;
    connect(box, &QMessageBox::finished, this, [this] {
        m_alert = nullptr;
        // Closing the alert shows the next queued one, or, once the queue is empty, rechecks
        // whether anything is left open.
        showAlertsWithoutWindow({});
    });
    box->open();
}

void MyDocumentController::checkWhetherAnythingIsOpen() {
    // This only emits the signal; the connection in main decides whether to quit.
    if (m_windows.isEmpty() && !m_alert && m_alertsToShow.empty()) emit nothingLeftOpen();
}

}  // namespace quillon
