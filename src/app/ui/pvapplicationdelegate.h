#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QWindow;

namespace quillon {

class CollageCreatorWindow;
class MyDocumentController;
class UrlOpener;
class UtilityFunctions;

// The application's own commands, beside the documents': Getting Started at launch and on
// request, Preferences, the newsletter sign-up, and the web links of the Help menu. It lives as
// long as the application and connects these commands in every project window's menus as the
// document controller opens the window.
class PVApplicationDelegate : public QObject {
    Q_OBJECT
public:
    // Web links go to opener; one that no browser takes is reported on the front window.
    PVApplicationDelegate(MyDocumentController& documents, UrlOpener& opener,
                          QObject* parent = nullptr);
    ~PVApplicationDelegate() override;

    // Call once the windows of the launch are open: shows Getting Started, application-modal
    // above them, unless the user turned it off, and returns once it is closed.
    void applicationDidFinishLaunching();

    // The front project window's File menu, and in it the separator and the Export Picture
    // Arrangement item that every File menu holds. Null while no project window is open.
    QMenu* fileMenu() const;
    QAction* exportPictureSeparatorMenuItem() const;
    QAction* exportPictureArrangementMenuItem() const;

    // The target of the Help menu's web links.
    UtilityFunctions& utilityFunctions() const { return *m_utilityFunctions; }

public slots:
    // Application-modal; returns once the window is closed.
    void showGettingStartedWindow();
    // Brings the Preferences window to the front; not modal.
    void showPreferencesWindow();
    // Application-modal; returns once the window is closed.
    void showSubscribeToNlWindow();

private:
    void connectApplicationCommands(CollageCreatorWindow* window);
    void noteFocusedWindow(QWindow* focused);
    CollageCreatorWindow* frontWindow() const;

    MyDocumentController& m_documents;
    std::unique_ptr<UrlOpener> m_linkOpener;
    std::unique_ptr<UtilityFunctions> m_utilityFunctions;
    QPointer<CollageCreatorWindow> m_frontWindow;
};

}  // namespace quillon
