#include "app/ui/menubarbuilder.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <vector>

namespace quillon {

namespace {

// One menu entry: the command's name, its title, and its shortcut. An entry without a name is a
// separator; one whose name ends in "Menu" is a submenu.
struct Entry {
    const char* name;
    const char* title;
    QKeySequence shortcut = {};
    bool checkable = false;
};

struct MenuSpec {
    const char* name;
    const char* title;
    std::vector<Entry> entries;
};

// The platform's shortcut for a standard command, or the usual one where the platform has none
// (most Linux desktops name none for Preferences).
QKeySequence standardOr(QKeySequence::StandardKey key, const QKeySequence& usual) {
    const QKeySequence standard(key);
    return standard.isEmpty() ? usual : standard;
}

std::vector<MenuSpec> menus() {
    return {
        {"fileMenu",
         QT_TRANSLATE_NOOP("MenuBarBuilder", "&File"),
         {{"newDocument", QT_TRANSLATE_NOOP("MenuBarBuilder", "&New"), QKeySequence::New},
          {"openDocument", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Open..."), QKeySequence::Open},
          {"openRecentMenu", QT_TRANSLATE_NOOP("MenuBarBuilder", "Open &Recent")},
          {nullptr, nullptr},
          {"performClose", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Close"), QKeySequence::Close},
          {"saveDocument", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Save"), QKeySequence::Save},
          {"saveDocumentAs", QT_TRANSLATE_NOOP("MenuBarBuilder", "Save &As..."),
           QKeySequence::SaveAs},
          {"revertDocumentToSaved", QT_TRANSLATE_NOOP("MenuBarBuilder", "Revert to Sa&ved")},
          {nullptr, nullptr},
          {"saveDocumentTo", QT_TRANSLATE_NOOP("MenuBarBuilder", "E&xport..."),
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
          {"exportAsJpeg", QT_TRANSLATE_NOOP("MenuBarBuilder", "Export as &JPEG...")},
          {"exportAsPng", QT_TRANSLATE_NOOP("MenuBarBuilder", "Export as &PNG...")},
          {"exportAsTiff", QT_TRANSLATE_NOOP("MenuBarBuilder", "Export as &TIFF...")},
          {"exportPictureSeparatorMenuItem", nullptr},
          {"exportPictureArrangementMenuItem",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Export Picture &Arrangement...")},
          {nullptr, nullptr},
          {"shareMenu", QT_TRANSLATE_NOOP("MenuBarBuilder", "S&hare")},
          {"printDocument", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Print..."), QKeySequence::Print},
          {"templateInfoChange", QT_TRANSLATE_NOOP("MenuBarBuilder", "Template &Information...")},
          {nullptr, nullptr},
          {"terminate", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Quit"), QKeySequence::Quit}}},
        {"editMenu",
         QT_TRANSLATE_NOOP("MenuBarBuilder", "&Edit"),
         {{"undo", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Undo"), QKeySequence::Undo},
          {"redo", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Redo"), QKeySequence::Redo},
          {nullptr, nullptr},
          {"removeSelectedPictureOrText", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Delete")},
          {nullptr, nullptr},
          {"showPreferencesWindow", QT_TRANSLATE_NOOP("MenuBarBuilder", "Pre&ferences..."),
           standardOr(QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma))}}},
        {"mosaicMenu",
         QT_TRANSLATE_NOOP("MenuBarBuilder", "&Mosaic"),
         {{"addImageButtonClickedFromToolbar",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Add &Tile Pictures..."),
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
          {"addMainImageButtonClickedFromToolbar",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Choose &Main Picture..."),
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)},
          {"removeImageButtonClicked",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "&Remove Selected Tile Pictures")},
          {nullptr, nullptr},
          {"generateMosaicLayout", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Generate Mosaic"),
           QKeySequence(Qt::CTRL | Qt::Key_G)},
          {nullptr, nullptr},
          {"cropSelectedImage", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Crop Selected Tile...")},
          {"cropMainPhoto", QT_TRANSLATE_NOOP("MenuBarBuilder", "Crop Main &Picture...")},
          {"setSelectedPictureAsBackground",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Use Selected Tile as Main Picture")},
          {"shuffle", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Shuffle Tiles")},
          {"shuffleInPlace", QT_TRANSLATE_NOOP("MenuBarBuilder", "Shuffle Tiles in &Place")},
          {nullptr, nullptr},
          {"increasePositions", QT_TRANSLATE_NOOP("MenuBarBuilder", "More Tiles")},
          {"decreasePositions", QT_TRANSLATE_NOOP("MenuBarBuilder", "Fewer Tiles")},
          {nullptr, nullptr},
          {"copyPictureArrangementToPasteboard",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Copy Picture Arrangement")},
          {"switchSavePreviewImage",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Save Preview Picture"),
           {},
           true}}},
        {"viewMenu",
         QT_TRANSLATE_NOOP("MenuBarBuilder", "&View"),
         {{"resetZoom", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Fit Mosaic in Window")}}},
        {"helpMenu",
         QT_TRANSLATE_NOOP("MenuBarBuilder", "&Help"),
         {{"showHelpPage", QT_TRANSLATE_NOOP("MenuBarBuilder", "Quillon &Help"),
           QKeySequence::HelpContents},
          {"quickStartVideo", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Quick Start Video")},
          {"videoOverview", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Video Tutorials")},
          {"showGettingStartedWindow", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Getting Started")},
          {nullptr, nullptr},
          {"openSupportWebsite", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Support Website")},
          {"showSubscribeToNlWindow", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Newsletter...")},
          {"gotoFacebookPage", QT_TRANSLATE_NOOP("MenuBarBuilder", "Quillon on Facebook")},
          {"gotoTwitterPage", QT_TRANSLATE_NOOP("MenuBarBuilder", "Quillon on Twitter")},
          {nullptr, nullptr},
          {"shareCollageCreatorOnTwitter",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Recommend Quillon on Twitter")},
          {"shareCollageCreatorOnFacebook",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Recommend Quillon on Facebook")},
          {"copyLinkToCollageCreator", QT_TRANSLATE_NOOP("MenuBarBuilder", "Copy Link to Quillon")},
          {"showMacAppStoreAppForRateOrReview",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Rate Quillon")},
          {nullptr, nullptr},
          {"showSiblingCollageForIPhone",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Quillon Collage for iPhone")},
          {"showSiblingCollageForIPad",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Quillon Collage for iPad")}}},
    };
}

QString translated(const char* text) { return QCoreApplication::translate("MenuBarBuilder", text); }

}  // namespace

QMenuBar* MenuBarBuilder::build(QWidget* window) {
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("menuBar"));
    for (const MenuSpec& spec : menus()) {
        QMenu* menu = bar->addMenu(translated(spec.title));
        menu->setObjectName(QString::fromLatin1(spec.name));
        for (const Entry& entry : spec.entries) {
            const QString name = entry.name ? QString::fromLatin1(entry.name) : QString();
            if (!entry.title) {
                QAction* separator = menu->addSeparator();
                if (!name.isEmpty()) separator->setObjectName(name);
                continue;
            }
            if (name.endsWith(QLatin1String("Menu"))) {
                QMenu* submenu = menu->addMenu(translated(entry.title));
                submenu->setObjectName(name);
                submenu->setEnabled(false);
                continue;
            }
            QAction* action = menu->addAction(translated(entry.title));
            action->setObjectName(name);
            action->setShortcut(entry.shortcut);
            action->setCheckable(entry.checkable);
            action->setEnabled(false);
        }
    }
    return bar;
}

QAction* MenuBarBuilder::actionNamed(const QWidget* window, const QString& name) {
    return window ? window->findChild<QAction*>(name) : nullptr;
}

QMenu* MenuBarBuilder::menuNamed(const QWidget* window, const QString& name) {
    return window ? window->findChild<QMenu*>(name) : nullptr;
}

}  // namespace quillon
