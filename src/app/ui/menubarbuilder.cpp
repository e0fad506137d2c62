/*
 * Describes every menu of a project window as a table and turns it into a menu bar. Its menus,
 * submenus and actions carry the command names as object names. Titles are kept as untranslated
 * literals marked for translation, and are translated only when build creates the widgets. Actions
 * and submenus start disabled, and separators may carry a name. Keys come from the platform's
 * standard bindings with a fallback. actionNamed and menuNamed find entries again by object name
 * among window's descendants.
 */
#include "app/ui/menubarbuilder.h"

#include <QCoreApplication>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <utility>
#include <vector>

namespace quillon {

namespace {

// The keys of a command: the platform's for a standard command, or usual where the platform
// names none (most Linux desktops name none for Save As and Preferences, and some none for
// Quit), or only usual for a command of our own.
struct Keys {
    // The non-explicit constructors let the table write a StandardKey or a QKeySequence directly,
    // for example QKeySequence::New or QKeySequence(Qt::CTRL | Qt::Key_G).
    Keys() = default;
    Keys(QKeySequence::StandardKey key, QKeySequence usualKeys = {})
        : standard(key), usual(std::move(usualKeys)) {}
    Keys(QKeySequence usualKeys) : usual(std::move(usualKeys)) {}

    // Prefers the platform's bindings for standard, which may hold several sequences. If that list
    // is empty, or there is no standard key, it falls back to usual alone. If both are empty it
    // answers an empty list. Example: SaveAs on a desktop that binds nothing for it yields only
    // Ctrl+Shift+S.
    QList<QKeySequence> sequences() const {
        const QList<QKeySequence> platform = standard == QKeySequence::UnknownKey
                                                 ? QList<QKeySequence>()
                                                 : QKeySequence::keyBindings(standard);
        if (!platform.isEmpty()) return platform;
        return usual.isEmpty() ? QList<QKeySequence>() : QList<QKeySequence>{usual};
    }

    // UnknownKey marks a command without a standard key, so sequences skips the platform lookup.
    QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
    QKeySequence usual;
};

// One menu entry: the command's name, its title with its access key (unique within its menu),
// and its keys. An entry without a name is a separator; one whose name ends in "Menu" is a
// submenu.
struct Entry {
    // May be null. A name with a null title still makes a separator, only a named one, as with
    // exportPictureSeparatorMenuItem.
    const char* name;
    // Untranslated source text in the MenuBarBuilder context, where an ampersand marks the access
    // key. A null title makes the entry a separator, whatever its name.
    const char* title;
    Keys keys = {};
    // Only switchSavePreviewImage sets this, so only its action can show a check mark.
    bool checkable = false;
};

// One top-level menu: its object name, its untranslated title, and its entries in display order.
struct MenuSpec {
    const char* name;
    const char* title;
    std::vector<Entry> entries;
};

// Builds a fresh vector at each call. The char pointers in it point at string literals, which have
// static storage, so they stay valid after return.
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
           Keys(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S))},
          {"revertDocumentToSaved", QT_TRANSLATE_NOOP("MenuBarBuilder", "Revert to Sa&ved")},
          {nullptr, nullptr},
          {"saveDocumentTo", QT_TRANSLATE_NOOP("MenuBarBuilder", "E&xport..."),
           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
          {"exportAsJpeg", QT_TRANSLATE_NOOP("MenuBarBuilder", "Export as &JPEG...")},
          {"exportAsPng", QT_TRANSLATE_NOOP("MenuBarBuilder", "Export as PN&G...")},
          {"exportAsTiff", QT_TRANSLATE_NOOP("MenuBarBuilder", "Export as &TIFF...")},
          {"exportPictureSeparatorMenuItem", nullptr},
          {"exportPictureArrangementMenuItem",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Export Picture Arrange&ment...")},
          {nullptr, nullptr},
          {"shareMenu", QT_TRANSLATE_NOOP("MenuBarBuilder", "S&hare")},
          {"printDocument", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Print..."), QKeySequence::Print},
          {"templateInfoChange", QT_TRANSLATE_NOOP("MenuBarBuilder", "Template &Information...")},
          {nullptr, nullptr},
          {"terminate", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Quit"),
           Keys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q))}}},
        {"editMenu",
         QT_TRANSLATE_NOOP("MenuBarBuilder", "&Edit"),
         {{"undo", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Undo"), QKeySequence::Undo},
          {"redo", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Redo"), QKeySequence::Redo},
          {nullptr, nullptr},
          {"removeSelectedPictureOrText", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Delete")},
          {nullptr, nullptr},
          {"showPreferencesWindow", QT_TRANSLATE_NOOP("MenuBarBuilder", "Pre&ferences..."),
           Keys(QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma))}}},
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
           QT_TRANSLATE_NOOP("MenuBarBuilder", "&Use Selected Tile as Main Picture")},
          {"shuffle", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Shuffle Tiles")},
          {"shuffleInPlace", QT_TRANSLATE_NOOP("MenuBarBuilder", "Shuffle Tiles &in Place")},
          {nullptr, nullptr},
          {"increasePositions", QT_TRANSLATE_NOOP("MenuBarBuilder", "M&ore Tiles")},
          {"decreasePositions", QT_TRANSLATE_NOOP("MenuBarBuilder", "&Fewer Tiles")},
          {nullptr, nullptr},
          {"copyPictureArrangementToPasteboard",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Cop&y Picture Arrangement")},
          {"switchSavePreviewImage",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Save Pre&view Picture"),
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
          {"gotoFacebookPage", QT_TRANSLATE_NOOP("MenuBarBuilder", "Quillon on &Facebook")},
          {"gotoTwitterPage", QT_TRANSLATE_NOOP("MenuBarBuilder", "Quillon on T&witter")},
          {nullptr, nullptr},
          {"shareCollageCreatorOnTwitter",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Recommend Quillon on &Twitter")},
          {"shareCollageCreatorOnFacebook",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Recommend Quillon on Face&book")},
          {"copyLinkToCollageCreator",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "&Copy Link to Quillon")},
          {"showMacAppStoreAppForRateOrReview",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "&Rate Quillon")},
          {nullptr, nullptr},
          {"showSiblingCollageForIPhone",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Quillon Collage for i&Phone")},
          {"showSiblingCollageForIPad",
           QT_TRANSLATE_NOOP("MenuBarBuilder", "Quillon Collage for iPa&d")}}},
    };
}

// The context must match the one given to QT_TRANSLATE_NOOP in menus(). Otherwise no translation
// is found and the source text is shown.
QString translated(const char* text) { return QCoreApplication::translate("MenuBarBuilder", text); }

}  // namespace

// The bar is a child of window, the menus are children of the bar, and the actions are children of
// their menus. That chain is what lets findChild reach every entry from window.
QMenuBar* MenuBarBuilder::build(QWidget* window) {
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("menuBar"));
    for (const MenuSpec& spec : menus()) {
        QMenu* menu = bar->addMenu(translated(spec.title));
        menu->setObjectName(QString::fromLatin1(spec.name));
        for (const Entry& entry : spec.entries) {
            const QString name = entry.name ? QString::fromLatin1(entry.name) : QString();
            // A null title means a separator whatever the name. The name, when there is one, lets
            // other code find that separator later.
            if (!entry.title) {
                QAction* separator = menu->addSeparator();
                if (!name.isEmpty()) separator->setObjectName(name);
                continue;
            }
            // Submenus start disabled and empty; others fill and enable them, as
            // rebuildRecentMenus does for openRecentMenu.
            if (name.endsWith(QLatin1String("Menu"))) {
                QMenu* submenu = menu->addMenu(translated(entry.title));
                submenu->setObjectName(name);
                submenu->setEnabled(false);
                continue;
            }
            QAction* action = menu->addAction(translated(entry.title));
            action->setObjectName(name);
            // An empty list from sequences() leaves the action with no keys.
            action->setShortcuts(entry.keys.sequences());
            action->setCheckable(entry.checkable);
            // The action stays disabled until connectAction enables it, so a command nobody
            // implements shows greyed out.
            action->setEnabled(false);
        }
    }
    return bar;
}

QAction* MenuBarBuilder::actionNamed(const QWidget* window, const QString& name) {
    // findChild searches all descendants recursively and returns a match by object name. A null
    // window gives null.
    return window ? window->findChild<QAction*>(name) : nullptr;
}

QMenu* MenuBarBuilder::menuNamed(const QWidget* window, const QString& name) {
    return window ? window->findChild<QMenu*>(name) : nullptr;
}

}  // namespace quillon
