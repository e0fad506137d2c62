// What the user chose in the window is what they get: the name typed into the save panel is the
// name saved, in the folder the panel shows; the window answers the keys every desktop
// application answers and gives each item of a menu an access key of its own; Open Recent
// forgets a project once it was found gone.

#include "windowtestsupport.h"

#include "app/ui/mydocumentcontroller.h"
#include "app/ui/savepanel.h"
#include "document/packagelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <string>

namespace quillon {
namespace {

using testing::processEventsUntil;
using testing::trigger;

// The visible save panel of window, once it shows.
SavePanel* waitForSavePanel(QWidget& window) {
    SavePanel* found = nullptr;
    processEventsUntil(
        [&] {
            for (SavePanel* panel : window.findChildren<SavePanel*>()) {
                if (panel->isVisible()) found = panel;
            }
            return found != nullptr;
        },
        10000);
    return found;
}

// The Save As panel of a new project's window, once it shows folder.
SavePanel* openSaveAsPanel(MyDocumentController& documents, const QString& folder) {
    CollageCreatorWindow* window = documents.newDocument();
    if (!QTest::qWaitForWindowExposed(window)) return nullptr;
    trigger(window, "saveDocumentAs");
    SavePanel* panel = waitForSavePanel(*window);
    if (panel) panel->setDirectory(folder);
    return panel;
}

// Types name into the panel's name field as a user types it, and presses Return.
void typeNameAndReturn(SavePanel& panel, const QString& name) {
    auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    field->insert(name);
    QTest::keyClick(field, Qt::Key_Return);
}

// Every entry of the folder, hidden ones included.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class SaveAsName : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        out = folder.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(out));
        // Another folder the panel could take a name for: nothing may land there.
        elsewhere = folder.filePath(QStringLiteral("best"));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
    }

    QTemporaryDir folder;
    QString out;
    QString elsewhere;
};

// Typed into the panel showing "out", the name is the package's name there, exactly.
TEST_P(SaveAsName, IsTheNameSavedInThePanelsFolder) {
    const QString name = QString::fromUtf8(GetParam());
    MyDocumentController documents;
    SavePanel* panel = openSaveAsPanel(documents, out);
    ASSERT_NE(panel, nullptr);
    CollageCreatorWindow* window = documents.documents().front();
    typeNameAndReturn(*panel, name);

    const QString expected = out + u'/' + name + QStringLiteral(".quillonproj");
    ASSERT_TRUE(processEventsUntil([&] { return window->document().fileName() == expected; }))
        << window->document().fileName().toStdString();
    EXPECT_TRUE(QFileInfo(expected + QStringLiteral("/lattix.design")).isFile());
    // The package, and the lock of the window that has it open.
    QStringList inOut = entriesOf(out);
    EXPECT_TRUE(inOut.removeOne(QFileInfo(PackageLock::lockFilePath(expected)).fileName()));
    EXPECT_EQ(inOut, QStringList{name + QStringLiteral(".quillonproj")});
    EXPECT_TRUE(entriesOf(elsewhere).isEmpty());
    EXPECT_EQ(entriesOf(folder.path()),
              (QStringList{QStringLiteral("best"), QStringLiteral("out")}));
    EXPECT_EQ(window->windowTitle(), name + QStringLiteral("[*] \u2014 Quillon"));
}

INSTANTIATE_TEST_SUITE_P(Names, SaveAsName,
                         ::testing::Values("My \"best\" mosaic \xF0\x9F\x8C\x85", "\"best\"",
                                           "Anna's mosaic", "Trip \xF0\x9F\x8C\x85", "#1, draft",
                                           ".hidden", "~best", "Tom & Jerry"),
                         [](const auto& info) { return std::to_string(info.index); });

// Names no file can take are refused in the panel, with a message, before anything is written;
// a package that exists is replaced only when the user says so.
TEST(SavePanelName, ThatCannotBeUsedIsToldAndNothingIsWritten) {
    QTemporaryDir folder;
    const auto completion = [](const QString& name) {
        return name.endsWith(QStringLiteral(".quillonproj"))
                   ? name
                   : name + QStringLiteral(".quillonproj");
    };
    const QString tooLong(250, u'x');
    const Result<QString> longName =
        SavePanel::pathForTypedName(folder.path(), tooLong, completion);
    ASSERT_FALSE(longName.ok());
    EXPECT_EQ(longName.error().title,
              QStringLiteral("The name \u201C%1.quillonproj\u201D is too long.").arg(tooLong));
    // 86 emoji are 172 characters but 344 bytes: more than a name can hold.
    QString emoji;
    for (int i = 0; i < 86; ++i) emoji += QString::fromUtf8("\xF0\x9F\x8C\x85");
    EXPECT_FALSE(SavePanel::pathForTypedName(folder.path(), emoji, completion).ok());
    const Result<QString> noFolder =
        SavePanel::pathForTypedName(folder.path(), QStringLiteral("missing/name"), completion);
    ASSERT_FALSE(noFolder.ok());
    EXPECT_EQ(
        noFolder.error().title,
        QStringLiteral("The folder \u201C%1/missing\u201D does not exist.").arg(folder.path()));
    // A typed path names its folder; the name in it is taken as it stands.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    EXPECT_EQ(SavePanel::pathForTypedName(folder.path(), QStringLiteral("sub/\"a\" b"), completion)
                  .value(),
              folder.path() + QStringLiteral("/sub/\"a\" b.quillonproj"));
    // ".." after a folder that is a link goes up from where the link leads, as in every path
    // that comes in.
    QTemporaryDir linked;
    ASSERT_TRUE(QDir(linked.path()).mkpath(QStringLiteral("data/inner")));
    ASSERT_TRUE(QFile::link(linked.filePath(QStringLiteral("data/inner")),
                            linked.filePath(QStringLiteral("inner"))));
    EXPECT_EQ(SavePanel::pathForTypedName(linked.path(), QStringLiteral("inner/../b"), completion)
                  .value()
                  .toStdString(),
              (QDir(linked.path()).canonicalPath() + QStringLiteral("/data/b.quillonproj"))
                  .toStdString());

    // Through the window: the message shows over the panel, which stays open.
    MyDocumentController documents;
    SavePanel* panel = openSaveAsPanel(documents, folder.path());
    ASSERT_NE(panel, nullptr);
    typeNameAndReturn(*panel, emoji);
    QMessageBox* message = testing::waitForAlert(panel);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().endsWith(QStringLiteral("is too long.")))
        << message->text().toStdString();
    message->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(entriesOf(folder.path()), QStringList{QStringLiteral("sub")});

    // An existing package: the question first, and Cancel keeps it as it was.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Old.quillonproj")));
    typeNameAndReturn(*panel, QStringLiteral("Old.quillonproj"));
    QMessageBox* question = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        for (QMessageBox* box : panel->findChildren<QMessageBox*>()) {
            if (box->isVisible()) question = box;
        }
        return question != nullptr;
    }));
    EXPECT_EQ(question->text(), QStringLiteral("\u201COld.quillonproj\u201D already exists. Do you "
                                               "want to replace it?"));
    testing::clickButton(question, QStringLiteral("Cancel"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("Old.quillonproj"))).isEmpty());
    // With a trailing slash, as a shell completes it, it is still the package, not a folder to go
    // into.
    question = nullptr;
    typeNameAndReturn(*panel, QStringLiteral("Old.quillonproj/"));
    ASSERT_TRUE(processEventsUntil([&] {
        for (QMessageBox* box : panel->findChildren<QMessageBox*>()) {
            if (box->isVisible()) question = box;
        }
        return question != nullptr;
    }));
    EXPECT_EQ(panel->directory().absolutePath(), QDir(folder.path()).absolutePath());
    testing::clickButton(question, QStringLiteral("Cancel"));
    panel->reject();
}

// The Save As key opens the Save As panel; the keys of the other standard commands are the
// desktop's, and no key belongs to two commands.
TEST(StandardKeys, SaveAsIsControlShiftSAndTheOthersAreTheDesktops) {
    MyDocumentController documents;
    CollageCreatorWindow* window = documents.newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    const struct {
        const char* command;
        QKeySequence key;
    } keys[] = {{"newDocument", QKeySequence(Qt::CTRL | Qt::Key_N)},
                {"openDocument", QKeySequence(Qt::CTRL | Qt::Key_O)},
                {"performClose", QKeySequence(Qt::CTRL | Qt::Key_W)},
                {"saveDocument", QKeySequence(Qt::CTRL | Qt::Key_S)},
                {"saveDocumentAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
                {"printDocument", QKeySequence(Qt::CTRL | Qt::Key_P)},
                {"terminate", QKeySequence(Qt::CTRL | Qt::Key_Q)},
                {"undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
                {"redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                {"showHelpPage", QKeySequence(Qt::Key_F1)}};
    for (const auto& [command, key] : keys) {
        QAction* action = MenuBarBuilder::actionNamed(window, QString::fromLatin1(command));
        ASSERT_NE(action, nullptr) << command;
        EXPECT_TRUE(action->shortcuts().contains(key))
            << command << " has no " << key.toString().toStdString();
    }

    // A key that two commands share would do neither.
    QMap<QKeySequence, QString> owners;
    for (QAction* action : window->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_FALSE(owners.contains(key))
                << key.toString().toStdString() << ": " << owners.value(key).toStdString()
                << " and " << action->objectName().toStdString();
            owners.insert(key, action->objectName());
        }
    }

    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    SavePanel* panel = waitForSavePanel(*window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Save As"));
    panel->reject();
}

// The character after a lone "&" of a title, lower-cased; none when it has no access key.
QChar accessKeyOf(const QString& title) {
    for (qsizetype i = 0; i + 1 < title.size(); ++i) {
        if (title[i] != u'&') continue;
        if (title[i + 1] == u'&') {
            ++i;
            continue;
        }
        return title[i + 1].toLower();
    }
    return {};
}

// In the menu bar and in every menu, submenus and the lists the window fills included, no two
// items share an access key; the menus' own items each have one.
TEST(AccessKeys, AreUniqueInEveryMenu) {
    QTemporaryDir folder;
    MyDocumentController documents;
    documents.clearRecentDocuments();
    // Recent projects whose names hold an ampersand show it as it stands.
    documents.noteNewRecentDocumentURL(folder.filePath(QStringLiteral("Tom & Jerry.quillonproj")));
    documents.noteNewRecentDocumentURL(
        folder.filePath(QStringLiteral("Salt & Pepper.quillonproj")));
    CollageCreatorWindow* window = documents.newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    QMenu* recent = MenuBarBuilder::menuNamed(window, QStringLiteral("openRecentMenu"));
    ASSERT_NE(recent, nullptr);
    ASSERT_GE(recent->actions().size(), 2);
    EXPECT_EQ(recent->actions()[0]->text(), QStringLiteral("Salt && Pepper"));
    EXPECT_EQ(recent->actions()[1]->text(), QStringLiteral("Tom && Jerry"));

    QList<QWidget*> menus{window->findChild<QMenuBar*>(QStringLiteral("menuBar"))};
    for (QMenu* menu : window->findChildren<QMenu*>()) menus << menu;
    ASSERT_GT(menus.size(), 5);
    for (QWidget* menu : menus) {
        QMap<QChar, QString> taken;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            const QChar key = accessKeyOf(action->text());
            if (key.isNull()) continue;
            EXPECT_FALSE(taken.contains(key))
                << menu->objectName().toStdString() << ": \"" << action->text().toStdString()
                << "\" and \"" << taken.value(key).toStdString() << "\" share "
                << QString(key).toStdString();
            taken.insert(key, action->text());
        }
    }
    for (const char* name : {"fileMenu", "editMenu", "mosaicMenu", "viewMenu", "helpMenu"}) {
        for (QAction* action :
             MenuBarBuilder::menuNamed(window, QString::fromLatin1(name))->actions()) {
            if (action->isSeparator()) continue;
            EXPECT_FALSE(accessKeyOf(action->text()).isNull()) << action->text().toStdString();
        }
    }
    documents.clearRecentDocuments();
}

// A recent project that turns out to be gone is told to the user once and leaves the menu.
TEST(OpenRecent, ForgetsAProjectFoundMissing) {
    QTemporaryDir folder;
    MyDocumentController documents;
    documents.clearRecentDocuments();
    const QString kept = folder.filePath(QStringLiteral("Kept.quillonproj"));
    const QString gone = folder.filePath(QStringLiteral("Gone.quillonproj"));
    documents.noteNewRecentDocumentURL(kept);
    documents.noteNewRecentDocumentURL(gone);
    CollageCreatorWindow* window = documents.newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    QMenu* recent = MenuBarBuilder::menuNamed(window, QStringLiteral("openRecentMenu"));
    ASSERT_EQ(recent->actions().first()->text(), QStringLiteral("Gone"));
    recent->actions().first()->trigger();
    QMessageBox* alert = documents.pendingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("\u201CGone.quillonproj\u201D does not exist."));
    alert->button(QMessageBox::Ok)->click();

    EXPECT_EQ(documents.recentDocumentURLs(), QStringList{kept});
    EXPECT_EQ(recent->actions().first()->text(), QStringLiteral("Kept"));
    documents.clearRecentDocuments();
}

}  // namespace
}  // namespace quillon
