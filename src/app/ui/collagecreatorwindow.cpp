/*
 * Runs one project window. It owns the ProjectDocument, takes its CollageCreatorController from
 * the document, and builds the toolbar, the canvas overlays, the settings boxes and the helper
 * objects that tie widgets to the controller. Signals from the controller, the document and the
 * undo stack drive repaints, the settings stack, the title and which commands are enabled. Saving,
 * reverting and closing all pass through whenIdle, which holds them back while the controller is
 * busy. m_mayClose gates closeEvent, so every close first goes through the unsaved-changes
 * question.
 */
#include "app/ui/collagecreatorwindow.h"

#include "app/core/collagecreatorcontroller.h"
#include "app/core/projectdocument.h"
#include "app/ui/backgroundbehindtilescontrolsbox.h"
#include "app/ui/backgroundcontrolsbox.h"
#include "app/ui/canvaszoomcontrols.h"
#include "app/ui/colormatchingborderscontrolsbox.h"
#include "app/ui/cropsheet.h"
#include "app/ui/customsizesheet.h"
#include "app/ui/gridlayoutcontrolsbox.h"
#include "app/ui/hexagonlayoutcontrolsbox.h"
#include "app/ui/layoutcontrolsbox.h"
#include "app/ui/menubarbuilder.h"
#include "app/ui/outwardcommands.h"
#include "app/ui/picturelibrarypanel.h"
#include "app/ui/progresssheet.h"
#include "app/ui/pvhorizontalseparatorviewcontroller.h"
#include "app/ui/pvpreferenceswindowcontroller.h"
#include "app/ui/pvzoomview.h"
#include "app/ui/settingsboxwidget.h"
#include "app/ui/settingspanelinput.h"
#include "app/ui/textoptionsbox.h"
#include "app/ui/tilepicturemanagemenetborderscontrolsbox.h"
#include "app/ui/widgetwindowservices.h"

#include "ui_collagecreatorwindow.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace quillon {

// Order matters here. The toolbar and overlays create the widgets that WidgetWindowServices takes
// by reference. The services must exist before the document makes its controllers, and every later
// step uses m_controller.
CollageCreatorWindow::CollageCreatorWindow(std::unique_ptr<ProjectDocument> document,
                                           QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::CollageCreatorWindow>()) {
    m_ui->setupUi(this);
    // The window deletes itself once a close is accepted, which runs the destructor and releases
    // the document.
    setAttribute(Qt::WA_DeleteOnClose);
    // The menu bar is built first, because buildToolbar and the connect functions find its actions
    // by name.
    setMenuBar(MenuBarBuilder::build(this));
    m_sheet = new ProgressSheet(this);
    buildToolbar();
    buildOverlays();
    m_services = std::make_unique<WidgetWindowServices>(
        *this, *m_sheet, *m_progressIndicator, *m_notificationView, *m_notificationStringTextField);

    m_document = std::move(document);
    // Only a pointer to the controller is kept. The destructor cuts its connections before the
    // document is reset.
    m_controller = &m_document->makeWindowControllers(*m_services);

    m_libraryPanel = new PictureLibraryPanel(*m_controller, m_ui->libraryTab);
    m_ui->libraryTab->layout()->addWidget(m_libraryPanel);
    m_ui->onScreenDrawingView->setDelegate(m_controller);
    m_ui->onScreenDrawingView->setLibraryDragOrigin(m_controller->libraryDragOrigin());
    // The crop sheet shows whenever the controller opens its crop controller.
    new CropSheet(m_controller->cropImageController(), this);
    m_ui->mainImageHolderView->setDelegate(m_controller);
    buildSettingsBoxes();
    // The helper is parented to the settings panel and lives as long as that panel.
    new SettingsPanelInput(*m_controller, *m_ui->settingsPanel);
    connectController();
    // The helper finds the zoom view by name, so buildOverlays must already have run;
    // connectController has already given the view its delegate.
    new CanvasZoomControls(*m_controller, *this, *m_zoomViewContainer);
    connectMenuCommands();
    connectSettingsCommands();
    // Parented to this window, like the crop sheet, and not stored.
    new OutwardCommands(*m_controller, *m_services, *this);
    updateTitle();
    updateUndoActions();
    // Only the middle pane takes extra width when the window grows. The starting sizes give it 700
    // of 1300 pixels.
    m_ui->mainSplitter->setStretchFactor(0, 0);
    m_ui->mainSplitter->setStretchFactor(1, 1);
    m_ui->mainSplitter->setStretchFactor(2, 0);
    m_ui->mainSplitter->setSizes({300, 700, 300});
}

CollageCreatorWindow::~CollageCreatorWindow() {
    // The views must not call a controller that is going.
    m_ui->onScreenDrawingView->setDelegate(nullptr);
    m_ui->mainImageHolderView->setDelegate(nullptr);
    if (auto* zoom = findChild<PVZoomView*>(QStringLiteral("zoomView"))) zoom->setDelegate(nullptr);
    // Nor tell this window anything while the project goes.
    QObject::disconnect(&m_document->undoManager(), nullptr, this, nullptr);
    QObject::disconnect(m_document.get(), nullptr, this, nullptr);
    // Every connection leaving the controller is cut, not only those to this window, since the
    // settings boxes and helpers listen to it too.
    QObject::disconnect(m_controller, nullptr, nullptr, nullptr);
    // The document goes here, before m_ui and the child widgets are destroyed after the body.
    m_document.reset();
}

void CollageCreatorWindow::buildToolbar() {
    QToolBar* toolbar = m_ui->toolbar;
    // The toolbar reuses the menu's actions, so a toolbar button shares its menu item's enabled
    // state.
    toolbar->addAction(MenuBarBuilder::actionNamed(this, "addImageButtonClickedFromToolbar"));
    toolbar->addAction(MenuBarBuilder::actionNamed(this, "addMainImageButtonClickedFromToolbar"));
    toolbar->addSeparator();
    toolbar->addAction(MenuBarBuilder::actionNamed(this, "generateMosaicLayout"));
    toolbar->addSeparator();
    auto* share = new QToolButton(toolbar);
    share->setObjectName(QStringLiteral("shareFromToolbarButton"));
    share->setText(tr("Share"));
    share->setEnabled(false);
    toolbar->addWidget(share);
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    // The spinner shows and hides inside a holder of fixed size, so the toolbar never moves.
    auto* holder = new QWidget(toolbar);
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 8, 0);
    m_progressIndicator = new QProgressBar(holder);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    // A range of 0..0 makes QProgressBar show a busy animation with no percentage.
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setFixedSize(80, 12);
    holderLayout->addWidget(m_progressIndicator);
    // The holder is the bar's 80 pixels plus the layout's right margin of 8, so it keeps its size
    // whether the bar shows or not.
    holder->setFixedSize(88, 16);
    toolbar->addWidget(holder);
}

// Both overlays are children of the canvas with no layout. They float over it and are placed by
// hand in eventFilter.
void CollageCreatorWindow::buildOverlays() {
    QWidget* canvas = m_ui->onScreenDrawingView;
    m_notificationView = new QFrame(canvas);
    m_notificationView->setObjectName(QStringLiteral("notificationView"));
    m_notificationView->setFrameShape(QFrame::StyledPanel);
    m_notificationView->setAutoFillBackground(true);
    auto* notificationLayout = new QVBoxLayout(m_notificationView);
    m_notificationStringTextField = new QLabel(m_notificationView);
    m_notificationStringTextField->setObjectName(QStringLiteral("notificationStringTextField"));
    notificationLayout->addWidget(m_notificationStringTextField);

    m_zoomViewContainer = new QFrame(canvas);
    m_zoomViewContainer->setObjectName(QStringLiteral("zoomViewContainer"));
    m_zoomViewContainer->setFrameShape(QFrame::Box);
    m_zoomViewContainer->resize(200, 150);
    auto* zoomLayout = new QVBoxLayout(m_zoomViewContainer);
    zoomLayout->setContentsMargins(1, 1, 1, 1);
    auto* zoomView = new PVZoomView(m_zoomViewContainer);
    zoomView->setObjectName(QStringLiteral("zoomView"));
    zoomLayout->addWidget(zoomView);
    // Hidden until showZoom in CanvasZoomControls finds the zoom view shown.
    m_zoomViewContainer->hide();
    // Lets this window see the canvas's resizes so it can move the overlays.
    canvas->installEventFilter(this);
}

bool CollageCreatorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->onScreenDrawingView && event->type() == QEvent::Resize) {
        // The overview keeps to the canvas's lower right corner, the notification to its top.
        const QRect canvas = m_ui->onScreenDrawingView->rect();
        // For an 800×600 canvas, right is 799 and bottom is 599, so the 200×150 overview goes to
        // (591, 441).
        m_zoomViewContainer->move(canvas.right() - m_zoomViewContainer->width() - 8,
                                  canvas.bottom() - m_zoomViewContainer->height() - 8);
        // Centred horizontally, 12 pixels below the canvas's top edge.
        m_notificationView->move((canvas.width() - m_notificationView->width()) / 2, 12);
    }
    // The event is always passed on, never swallowed.
    return QMainWindow::eventFilter(watched, event);
}

void CollageCreatorWindow::buildSettingsBoxes() {
    QWidget* stack = m_ui->settingsOptionsContainerStackView;
    CollageCreatorController& c = *m_controller;
    // Each box is stored under its kind. arrangeSettingsStack looks boxes up with at(), which
    // throws for a kind missing from this map.
    m_settingsBoxes = {
        {SettingsBox::LayoutControls, new LayoutControlsBox(c, stack)},
        {SettingsBox::GridLayoutControls, new GridLayoutControlsBox(c, stack)},
        {SettingsBox::HexagonLayoutControls, new HexagonLayoutControlsBox(c, stack)},
        {SettingsBox::BackgroundControls, new BackgroundControlsBox(c, stack)},
        {SettingsBox::BackgroundBehindTilesControls,
         new BackgroundBehindTilesControlsBox(c, stack)},
        {SettingsBox::ColorMatchingBordersControls, new ColorMatchingBordersControlsBox(c, stack)},
        {SettingsBox::TilePictureManagemenetBordersControls,
         new TilePictureManagemenetBordersControlsBox(c, stack)},
    };
    // Every box starts hidden; arrangeSettingsStack shows only those the stack lists.
    for (auto& [box, widget] : m_settingsBoxes) widget->hide();
    arrangeSettingsStack(c.settingsStack());
    m_textOptionsBox = new TextOptionsBox(c, m_ui->textOptionsContainerStackView);
    // The cast takes for granted that the interface file gives this container a QVBoxLayout.
    auto* textLayout = static_cast<QVBoxLayout*>(m_ui->textOptionsContainerStackView->layout());
    textLayout->addWidget(m_textOptionsBox);
    textLayout->addStretch(1);
    // Measured again once the text box is in place, since fitSettingsPanel also measures the text
    // panel.
    fitSettingsPanel();
}

void CollageCreatorWindow::arrangeSettingsStack(const SettingsStack& stack) {
    QWidget* container = m_ui->settingsOptionsContainerStackView;
    auto* layout = static_cast<QVBoxLayout*>(container->layout());
    // takeAt(0) empties the layout one item at a time, the old stretch included. Each QLayoutItem
    // wrapper is deleted, while the widget it held is either kept or deleted separately.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Separators are made afresh each time; the boxes stay.
            if (widget->objectName() == QLatin1String("PVHorizontalSeparatorViewController")) {
                // Separators are recognised only by this object name.
                widget->deleteLater();
            } else {
                widget->hide();
            }
        }
        delete item;
    }
    for (SettingsBox box : stack) {
        // Each Separator entry gets a new widget. Every other entry is one of the boxes built in
        // buildSettingsBoxes.
        QWidget* widget =
            box == SettingsBox::Separator
                ? PVHorizontalSeparatorViewController::getNewHorizontalSepartorView(container)
                : m_settingsBoxes.at(box);
        layout->addWidget(widget);
        widget->show();
    }
    // The trailing stretch keeps the boxes packed at the top of the panel.
    layout->addStretch(1);
    // Every box refreshes, hidden ones too, so a box shows current values when it reappears.
    for (auto& [box, widget] : m_settingsBoxes) widget->showCollageSettings();
    // Run again because the visible boxes, and so the widest one, may have changed.
    fitSettingsPanel();
}

void CollageCreatorWindow::fitSettingsPanel() {
    // The panel never scrolls sideways: it is as wide as its widest box, so that no control is
    // cut off.
    int width = 0;
    // Width = content's minimum width + the vertical bar's width + the frame on both sides. With
    // content 260, a 15-pixel bar and a frame of 1, that is 277. The wider of the two panels wins.
    for (QScrollArea* scroll : {m_ui->settingsOptionsScrollView, m_ui->textOptionsScrollView}) {
        const QWidget* content = scroll->widget();
        width = std::max(width, content->minimumSizeHint().width() +
                                    scroll->verticalScrollBar()->sizeHint().width() +
                                    2 * scroll->frameWidth());
    }
    m_ui->settingsPanel->setMinimumWidth(width);
}

void CollageCreatorWindow::connectController() {
    CollageCreatorController& c = *m_controller;
    QWidget* canvas = m_ui->onScreenDrawingView;
    auto* zoomView = findChild<PVZoomView*>(QStringLiteral("zoomView"));
    // buildOverlays made the zoom view, so the lookup finds it.
    zoomView->setDelegate(&c);
    connect(&c, &CollageCreatorController::onscreenDrawingViewNeedsDisplay, canvas,
            qOverload<>(&QWidget::update));
    connect(&c, &CollageCreatorController::zoomViewNeedsDisplay, zoomView,
            qOverload<>(&QWidget::update));
    connect(&c, &CollageCreatorController::mainImageHolderViewNeedsDisplay,
            m_ui->mainImageHolderView, qOverload<>(&QWidget::update));
    connect(&c, &CollageCreatorController::settingsStackChanged, this,
            &CollageCreatorWindow::arrangeSettingsStack);
    // After any settings change every box redraws its values, and then the commands are
    // re-enabled.
    connect(&c, &CollageCreatorController::collageSettingsChanged, this, [this] {
        for (auto& [box, widget] : m_settingsBoxes) widget->showCollageSettings();
        updateCommandsState();
    });
    connect(&c, &CollageCreatorController::canvasCursorChanged, canvas,
            [canvas](Qt::CursorShape shape) { canvas->setCursor(shape); });

    ProjectDocument& project = *m_document;
    connect(&project, &ProjectDocument::editedChanged, this, &CollageCreatorWindow::updateTitle);
    connect(&project, &ProjectDocument::fileNameChanged, this, &CollageCreatorWindow::updateTitle);
    QUndoStack& stack = project.undoManager();
    connect(&stack, &QUndoStack::indexChanged, this, &CollageCreatorWindow::updateUndoActions);
    connect(&stack, &QUndoStack::undoTextChanged, this, &CollageCreatorWindow::updateUndoActions);
    connect(&stack, &QUndoStack::redoTextChanged, this, &CollageCreatorWindow::updateUndoActions);
    // Undo and redo are also switched off while a job runs.
    connect(&c, &CollageCreatorController::busyChanged, this,
            &CollageCreatorWindow::updateUndoActions);
    connect(m_ui->changeBackgroundImageButton, &QPushButton::clicked, &c,
            &CollageCreatorController::selectBackgroundPictureFile);
}

void CollageCreatorWindow::connectMenuCommands() {
    CollageCreatorController* c = m_controller;
    // The tab changes first so the user sees the list the command adds to.
    MenuBarBuilder::connectAction(this, "addImageButtonClickedFromToolbar", this, [this, c] {
        m_ui->tabView->setCurrentIndex(0);
        c->addImageButtonClicked();
    });
    MenuBarBuilder::connectAction(this, "addMainImageButtonClickedFromToolbar", this, [this, c] {
        m_ui->tabView->setCurrentIndex(1);
        c->selectBackgroundPictureFile();
    });
    MenuBarBuilder::connectAction(this, "removeImageButtonClicked", c,
                                  &CollageCreatorController::removeImageButtonClicked);
    MenuBarBuilder::connectAction(this, "generateMosaicLayout", c,
                                  &CollageCreatorController::generateMosaicLayout);
    MenuBarBuilder::connectAction(this, "resetZoom", c, &CollageCreatorController::resetZoom);
    MenuBarBuilder::connectAction(this, "undo", c, &CollageCreatorController::undo);
    MenuBarBuilder::connectAction(this, "redo", c, &CollageCreatorController::redo);
    // connectAction gives null when the window has no action of that name. The check mark starts
    // from the controller's current setting.
    if (QAction* preview = MenuBarBuilder::connectAction(
            this, "switchSavePreviewImage", c, &CollageCreatorController::switchSavePreviewImage)) {
        preview->setChecked(c->savePreviewImage());
    }
    MenuBarBuilder::connectAction(this, "performClose", this, [this] { tryToClose(); });
    MenuBarBuilder::connectAction(this, "saveDocument", this, [this] { saveDocument(); });
    MenuBarBuilder::connectAction(this, "saveDocumentAs", this, [this] { saveDocumentAs(); });
    MenuBarBuilder::connectAction(this, "revertDocumentToSaved", this,
                                  &CollageCreatorWindow::revertDocumentToSaved);
    MenuBarBuilder::connectAction(this, "saveDocumentTo", c, [c] { c->saveDocumentTo(); });
    MenuBarBuilder::connectAction(this, "exportAsJpeg", c, &CollageCreatorController::exportAsJpeg);
    MenuBarBuilder::connectAction(this, "exportAsPng", c, &CollageCreatorController::exportAsPng);
    MenuBarBuilder::connectAction(this, "exportAsTiff", c, &CollageCreatorController::exportAsTiff);
}

void CollageCreatorWindow::connectSettingsCommands() {
    CollageCreatorController* c = m_controller;
    using Controller = CollageCreatorController;
    // A table of commands: each entry is an action name, the controller member it runs, and the
    // const member test that enables it.
    const struct {
        const char* name;
        void (Controller::*run)();
        bool (Controller::*enabled)() const;
    } commands[] = {
        {"removeSelectedPictureOrText", &Controller::removeSelectedPictureOrText,
         &Controller::canRemoveSelectedPictureOrText},
        {"cropSelectedImage", &Controller::cropSelectedImage, &Controller::canCropSelected},
        {"cropMainPhoto", &Controller::cropMainPhoto, &Controller::canCropMainPhoto},
        {"increasePositions", &Controller::increasePositions, &Controller::canChangePositions},
        {"decreasePositions", &Controller::decreasePositions, &Controller::canDecreasePositions},
    };
    for (const auto& command : commands) {
        // Names with no action are skipped, so updateCommandsState only handles actions that
        // exist.
        if (QAction* action = MenuBarBuilder::connectAction(this, QString::fromLatin1(command.name),
                                                            c, command.run)) {
            // Each action is kept with its test so that updateCommandsState can call it later.
            m_commandActions.emplace_back(action, command.enabled);
        }
    }

    // Parented to this window. It opens when the controller asks, and its answer goes back to the
    // controller.
    m_customSizeSheet = new CustomSizeSheet(m_services->urlOpener(), this);
    connect(c, &CollageCreatorController::customSizeSheetRequested, m_customSizeSheet,
            &CustomSizeSheet::openCustomSizeWindow);
    connect(m_customSizeSheet, &CustomSizeSheet::customSizeAccepted, c,
            &CollageCreatorController::customSizeAccepted);
    connect(m_customSizeSheet, &CustomSizeSheet::customSizeCancelled, c,
            &CollageCreatorController::customSizeCancelled);
    // Sizes deleted in Preferences leave the size pop-up at once.
    connect(PVPreferencesWindowController::sharedPreferencesWindowController(),
            &PVPreferencesWindowController::customSizesDeleted, c,
            &CollageCreatorController::updateCollageSizes);

    // The selection changes with the canvas.
    connect(c, &CollageCreatorController::onscreenDrawingViewNeedsDisplay, this,
            &CollageCreatorWindow::updateCommandsState);
    connect(c, &CollageCreatorController::busyChanged, this,
            &CollageCreatorWindow::updateCommandsState);
    updateCommandsState();
}

void CollageCreatorWindow::updateCommandsState() {
    const CollageCreatorController& c = *m_controller;
    // Calls each stored test on the controller through its member pointer.
    for (const auto& [action, enabled] : m_commandActions) action->setEnabled((c.*enabled)());
    for (auto& [box, widget] : m_settingsBoxes) widget->showCommandsState();
    // The text panel takes the settings' place while a text item is selected.
    const bool text = c.collage().textInDrawingViewSelected();
    // The text box refreshes only when it is about to show.
    if (text) m_textOptionsBox->showCollageSettings();
    m_ui->textOptionsScrollView->setVisible(text);
    m_ui->settingsOptionsScrollView->setVisible(!text);
}

void CollageCreatorWindow::updateTitle() {
    // "[*]" marks where Qt puts the modified mark once setWindowModified(true) is set.
    setWindowTitle(tr("%1[*] \u2014 Quillon").arg(m_document->displayName()));
    setWindowModified(m_document->isDocumentEdited());
    if (QAction* revert = MenuBarBuilder::actionNamed(this, "revertDocumentToSaved")) {
        // Revert is possible only for a project that has a file and has been edited since.
        revert->setEnabled(!m_document->fileName().isEmpty() && m_document->isDocumentEdited());
    }
}

void CollageCreatorWindow::updateUndoActions() {
    const QUndoStack& stack = m_document->undoManager();
    const bool busy = m_controller->isBusy();
    if (QAction* undo = MenuBarBuilder::actionNamed(this, "undo")) {
        undo->setEnabled(stack.canUndo() && !busy);
        // An undo text of "Move Picture" gives "&Undo Move Picture". An empty text gives a plain
        // "&Undo".
        undo->setText(stack.undoText().isEmpty() ? tr("&Undo")
                                                 : tr("&Undo %1").arg(stack.undoText()));
    }
    if (QAction* redo = MenuBarBuilder::actionNamed(this, "redo")) {
        redo->setEnabled(stack.canRedo() && !busy);
        redo->setText(stack.redoText().isEmpty() ? tr("&Redo")
                                                 : tr("&Redo %1").arg(stack.redoText()));
    }
}

// Runs then at once when the controller is idle. Otherwise it waits for busyChanged(false), drops
// that connection, and after a zero-delay timer checks again. If a new job has started by then, it
// waits again.
void CollageCreatorWindow::whenIdle(std::function<void()> then) {
    if (!m_controller->isBusy()) {
        then();
        return;
    }
    // The connection sits in a shared_ptr so the lambda it connects can reach it and disconnect
    // itself.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(m_controller, &CollageCreatorController::busyChanged, this,
                       [this, waiting, then = std::move(then)](bool busy) {
                           if (busy) return;
                           disconnect(*waiting);
                           // After the job's completion has installed its result; it may have
                           // started another.
                           QTimer::singleShot(0, this, [this, then] { whenIdle(then); });
                       });
}

void CollageCreatorWindow::saveDocument(std::function<void(bool)> done) {
    // A job changes what would be saved, or writes it already: its sheet shows until it ends.
    whenIdle([this, done = std::move(done)]() mutable {
        // A project with no file name yet is saved through Save As.
        if (m_document->fileName().isEmpty()) {
            saveDocumentAs(std::move(done));
            return;
        }
        writeDocument(m_document->fileName(), std::move(done));
    });
}

void CollageCreatorWindow::saveDocumentAs(std::function<void(bool)> done) {
    whenIdle([this, done = std::move(done)]() mutable {
        SavePanelRequest panel;
        panel.title = tr("Save As");
        // A display name of "Untitled" suggests "Untitled.quillonproj".
        panel.suggestedName = m_document->displayName() + QStringLiteral(".quillonproj");
        panel.allowedFilePatterns = {QStringLiteral("*.quillonproj")};
        panel.defaultSuffix = QStringLiteral("quillonproj");
        m_services->runSavePanel(panel, [this, done = std::move(done)](const QString& chosen) {
            // An empty path means the panel was cancelled; the caller hears false.
            if (chosen.isEmpty()) {
                if (done) done(false);
                return;
            }
            QString path = chosen;
            // A name without the suffix gets it: "Trip" becomes "Trip.quillonproj".
            if (!path.endsWith(QLatin1String(".quillonproj"))) {
                path += QStringLiteral(".quillonproj");
            }
            // The panel runs asynchronously and a job may begin while it is open, so the write
            // waits for idle again.
            whenIdle([this, path, done] { writeDocument(path, done); });
        });
    });
}

void CollageCreatorWindow::writeDocument(const QString& path, std::function<void(bool)> done) {
    // The outcome is reported in this order: the alert on failure, documentSaved on success, then
    // done with the result.
    const auto written = [this, done](const Status& saved) {
        if (!saved) showSaveError(saved.error());
        if (saved) emit documentSaved(m_document->fileName());
        if (done) done(saved.ok());
    };
    // A false return means the save did not start; it is retried once the controller is idle.
    if (!m_document->saveToPackageInBackground(path, written)) {
        // A job began in between: this save waits for it too.
        whenIdle([this, path, done] { writeDocument(path, done); });
    }
}

void CollageCreatorWindow::showSaveError(const Error& error) {
    // A save that put the new package in place all the same says so in its own title.
    const QString title =
        error.title.isEmpty()
            ? tr("The document \u201C%1\u201D could not be saved.").arg(m_document->displayName())
            : error.title;
    // The alert has a single OK button and no handler.
    m_services->showAlert(AlertRequest{title, error.message, {tr("OK")}});
}

void CollageCreatorWindow::revertDocumentToSaved() {
    // Without a file there is no saved version to go back to.
    if (m_document->fileName().isEmpty()) return;
    m_services->showAlert(
        AlertRequest{tr("Do you want to revert to the most recently saved version of the "
                        "document \u201C%1\u201D?")
                         .arg(m_document->displayName()),
                     tr("Your current changes will be lost."),
                     {tr("Revert"), tr("Cancel")}},
        [this](int button) {
            // Button 0 is "Revert"; Cancel or any other answer leaves the project as it is.
            if (button != 0) return;
            // What a job would install, or a save would write, belongs to the changes lost.
            whenIdle([this] {
                QSettings settings;
                // Failures come back as a Status and are shown in an alert; success needs no
                // message.
                const Status reverted = m_document->revertToSaved(settings);
                if (!reverted) {
                    m_services->showAlert(
                        AlertRequest{reverted.error().title, reverted.error().message, {tr("OK")}});
                }
            });
        });
}

void CollageCreatorWindow::tryToClose(std::function<void(bool)> done) {
    // While a question or a wait is under way, a second close request gets false at once instead
    // of asking twice.
    if (m_askingToClose) {
        if (done) done(false);
        return;
    }
    // A save under way ends first; then the project may need no question.
    if (m_document->isSaving()) {
        m_askingToClose = true;
        whenIdle([this, done = std::move(done)]() mutable {
            m_askingToClose = false;
            tryToClose(std::move(done));
        });
        return;
    }
    if (!m_document->isDocumentEdited()) {
        // Set before close() so that closeEvent accepts this close.
        m_mayClose = true;
        close();
        if (done) done(true);
        return;
    }
    m_askingToClose = true;
    // Brings the window forward so the user sees which project the question is about.
    raise();
    activateWindow();
    m_services->showAlert(
        AlertRequest{tr("Do you want to save the changes made to the document \u201C%1\u201D?")
                         .arg(m_document->displayName()),
                     tr("Your changes will be lost if you don't save them."),
                     {tr("Save"), tr("Cancel"), tr("Don't Save")}},
        [this, done = std::move(done)](int button) {
            m_askingToClose = false;
            const auto closeNow = [this, done] {
                m_mayClose = true;
                close();
                if (done) done(true);
            };
            // Buttons by index: 0 is Save, 1 is Cancel, 2 is Don't Save.
            if (button == 2) {
                closeNow();
            } else if (button == 0) {
                // Waits for a job under way, then closes once the package is written.
                saveDocument([closeNow, done](bool saved) {
                    // Only a successful save closes; a failed or cancelled save leaves the window
                    // open and reports false.
                    if (saved) {
                        closeNow();
                    } else if (done) {
                        done(false);
                    }
                });
            } else if (done) {
                done(false);
            }
        });
}

void CollageCreatorWindow::closeEvent(QCloseEvent* event) {
    // Only closes approved by tryToClose pass here.
    if (m_mayClose) {
        event->accept();
        return;
    }
    event->ignore();
    // Any other close, such as the window's close button, is refused and turned into tryToClose,
    // which calls close() again with m_mayClose set.
    tryToClose();
}

}  // namespace quillon
