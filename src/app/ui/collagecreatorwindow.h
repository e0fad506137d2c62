#pragma once

#include "app/core/settingsbox.h"
#include "base/result.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QProgressBar;

namespace Ui {
class CollageCreatorWindow;
}

namespace quillon {

class CollageCreatorController;
class CustomSizeSheet;
class PictureLibraryPanel;
class ProgressSheet;
class ProjectDocument;
class SettingsBoxWidget;
class TextOptionsBox;
class WidgetWindowServices;

// The window of one open project ("CollageCreatorWindow"): toolbar, picture library, canvas,
// settings stack, and the progress sheet. It owns its project, and with it the project's
// controller, which carries out every command; the window only connects widgets to it and shows
// what it reports. Closing an edited project asks whether to save it first.
class CollageCreatorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit CollageCreatorWindow(std::unique_ptr<ProjectDocument> document,
                                  QWidget* parent = nullptr);
    ~CollageCreatorWindow() override;

    ProjectDocument& document() const { return *m_document; }
    CollageCreatorController& controller() const { return *m_controller; }
    ProgressSheet& progressSheet() const { return *m_sheet; }
    CustomSizeSheet& customSizeSheet() const { return *m_customSizeSheet; }

    // Save: the project's file, or Save As for an untitled one, written in the background. A job
    // under way ends first (its sheet shows meanwhile). done (when given) hears whether the
    // project was saved.
    void saveDocument(std::function<void(bool saved)> done = {});
    void saveDocumentAs(std::function<void(bool saved)> done = {});
    // Asks, then reads the project's file again.
    void revertDocumentToSaved();
    // Closes the window, first asking whether to save an edited project; a save under way ends
    // first, and Save closes only once the package is written. done (when given) hears whether
    // the window closed.
    void tryToClose(std::function<void(bool closed)> done = {});

signals:
    // The project was written to path (for the recent documents).
    void documentSaved(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void buildOverlays();
    void buildSettingsBoxes();
    void arrangeSettingsStack(const SettingsStack& stack);
    void fitSettingsPanel();
    // The settings commands: their menu actions, the custom-size sheet, and the enabled state of
    // the commands that need a selection, a main picture or an idle window.
    void connectSettingsCommands();
    void updateCommandsState();
    void connectController();
    void connectMenuCommands();
    void updateTitle();
    void updateUndoActions();
    // Writes the project to path in the background; done hears whether it was saved.
    void writeDocument(const QString& path, std::function<void(bool saved)> done);
    void showSaveError(const Error& error);
    // Runs then now, or once the job under way (and any job its end starts) has ended.
    void whenIdle(std::function<void()> then);

    std::unique_ptr<Ui::CollageCreatorWindow> m_ui;
    ProgressSheet* m_sheet = nullptr;
    QProgressBar* m_progressIndicator = nullptr;
    QFrame* m_notificationView = nullptr;
    QLabel* m_notificationStringTextField = nullptr;
    QFrame* m_zoomViewContainer = nullptr;
    PictureLibraryPanel* m_libraryPanel = nullptr;
    std::map<SettingsBox, SettingsBoxWidget*> m_settingsBoxes;
    TextOptionsBox* m_textOptionsBox = nullptr;
    // The menu commands that need a selection, a main picture, an engine or an idle window, and
    // the controller's test for each.
    std::vector<std::pair<QAction*, bool (CollageCreatorController::*)() const>> m_commandActions;
    CustomSizeSheet* m_customSizeSheet = nullptr;
    // The services outlive the project, whose controller asks them for panels and alerts.
    std::unique_ptr<WidgetWindowServices> m_services;
    std::unique_ptr<ProjectDocument> m_document;
    CollageCreatorController* m_controller = nullptr;
    bool m_mayClose = false;
    bool m_askingToClose = false;
};

}  // namespace quillon
