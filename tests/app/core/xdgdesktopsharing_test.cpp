/*
 * Runs XdgDesktopSharing against shell-script tools that the fixture writes into a PATH of their
 * own. Every call to xdg-email, gsettings or xdg-mime is logged and answered as each test chooses.
 * The fixture's environment also points HOME and the XDG data folders into the temporary root.
 * That environment is handed to each XdgDesktopSharing when it is built, and the tests build a new
 * object after each change to the tools. Requests answer through a callback: waitFor runs the
 * event loop until it fires, and calls() reads the log back as one list per call.
 */
#include "app/core/xdgdesktopsharing.h"

#include "fakewindowservices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace quillon {
namespace {

using testing::processEventsUntil;

// A desktop made of stand-in tools: shell scripts on a PATH of their own that write their name
// (after "@@") and the arguments they get, each followed by a line "--", into a log, and answer
// as the test writes them.
class XdgDesktop : public ::testing::Test {
protected:
    // Every tool and data folder the class can reach lies under root. PATH holds only bin, so a
    // tool exists only if addTool wrote it, and TOOL_LOG tells each script where to append.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        environment.insert(QStringLiteral("PATH"), root.filePath(QStringLiteral("bin")));
        environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                           root.filePath(QStringLiteral("system")));
        environment.insert(QStringLiteral("TOOL_LOG"), log());
    }

    QString log() const { return root.filePath(QStringLiteral("tool.log")); }

    // Only shell built-ins: the PATH holds nothing else.
    void addTool(const QString& name, const QString& answer = QStringLiteral("exit 0")) {
        // The script logs '@@' and its name, then each argument followed by a '--' line. An
        // argument containing newlines spans several log lines. answer becomes the script's last
        // shell code and so decides its output and exit status.
        QFile script(root.filePath(QStringLiteral("bin/") + name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "printf '@@%s\\n' \"%1\" >> \"$TOOL_LOG\"\n"
                                    "for a in \"$@\"; do printf '%s\\n--\\n' \"$a\" >> "
                                    "\"$TOOL_LOG\"; done\n"
                                    "%2\n")
                         .arg(name, answer)
                         .toUtf8());
        script.close();
        // Without the owner execute bit the tool could not be started from PATH.
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }

    // The calls in the log: each the tool's name followed by its arguments.
    QList<QStringList> calls() const {
        QFile file(log());
        QList<QStringList> found;
        // A missing log means no tool ran, and gives an empty list.
        if (!file.open(QIODevice::ReadOnly)) return found;
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        std::optional<QStringList> argument;
        for (const QString& line : lines) {
            // A line starting with '@@' opens a call only when no argument is being gathered, so a
            // continuation line of a multi-line argument that starts that way stays in the
            // argument.
            if (!argument && line.startsWith(QLatin1String("@@"))) {
                found.append(QStringList{line.mid(2)});
            } else if (line == QLatin1String("--")) {
                // A '--' line closes an argument and joins its lines with newlines again. For
                // example, the body 'Hi,\n\nX' is logged as 'Hi,', '', 'X', '--' and comes back as
                // one string. The empty piece after the log's last newline opens an argument that
                // nothing closes, so it is dropped.
                if (!found.isEmpty()) found.last() << argument.value_or(QStringList()).join('\n');
                argument.reset();
            } else {
                if (!argument) argument.emplace();
                argument->append(line);
            }
        }
        return found;
    }

    // Stores the Status from the callback and spins events until it arrives, within the limit of
    // 20000 given to processEventsUntil. If nothing arrives, the test fails and a 'no answer'
    // error is returned, so callers can still inspect a Status.
    static Status waitFor(const std::function<void(std::function<void(Status)>)>& request) {
        std::optional<Status> answer;
        request([&](Status status) { answer = std::move(status); });
        EXPECT_TRUE(processEventsUntil([&] { return answer.has_value(); }, 20000));
        return answer.value_or(Status(Error{QStringLiteral("no answer"), QString()}));
    }

    // Each call rewrites the same file. The class only passes on or copies the path, so the
    // contents need not be a picture.
    QString writePicture() {
        const QString path = root.filePath(QStringLiteral("Quillon.jpeg"));
        QFile picture(path);
        EXPECT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("not really a JPEG, but the desktop only gets its path");
        return path;
    }

    QTemporaryDir root;
    QProcessEnvironment environment;
};

// Before xdg-email exists on PATH, mail is not offered; an object built after addTool offers it.
TEST_F(XdgDesktop, TheMailComposerGetsThePictureAndTheBody) {
    XdgDesktopSharing none(environment);
    EXPECT_FALSE(none.canComposeEmail());

    addTool(QStringLiteral("xdg-email"));
    XdgDesktopSharing desktop(environment);
    ASSERT_TRUE(desktop.canComposeEmail());
    // A non-ASCII letter, '&', quotes and blank lines must all reach the tool unchanged as one
    // argument. The path with a space must also stay one argument.
    const QString body = QStringLiteral("Hi,\n\nCheckout this Photo Mosaic!\n\u00e9 & \"quotes\"");
    const Status sent = waitFor([&](auto done) {
        desktop.composeEmail(QStringLiteral("/tmp/a folder/Quillon.jpeg"), body, done);
    });
    EXPECT_TRUE(sent.ok());
    ASSERT_EQ(calls().size(), 1);
    EXPECT_EQ(calls()[0], (QStringList{QStringLiteral("xdg-email"), QStringLiteral("--utf8"),
                                       QStringLiteral("--body"), body, QStringLiteral("--attach"),
                                       QStringLiteral("/tmp/a folder/Quillon.jpeg")}));
}

// Each failure has its own message. Exit 3 means no mail program, exit 4 is named with its status,
// and a script that kills itself counts as not started. Only the start of each message is
// compared.
TEST_F(XdgDesktop, AMailComposerThatFailsSaysWhy) {
    const struct {
        const char* answer;
        const char* message;
    } cases[] = {
        {"exit 3", "No mail program is set up on this desktop."},
        {"exit 4",
         "The desktop's mail program did not take the picture (xdg-email ended with "
         "status 4)."},
        {"kill -9 $$", "The desktop's mail program could not be started."},
    };
    for (const auto& c : cases) {
        addTool(QStringLiteral("xdg-email"), QString::fromLatin1(c.answer));
        // addTool rewrites the same script, and a fresh object is built for each answer.
        XdgDesktopSharing desktop(environment);
        const Status sent =
            waitFor([&](auto done) { desktop.composeEmail(writePicture(), QString(), done); });
        ASSERT_FALSE(sent.ok()) << c.answer;
        EXPECT_EQ(sent.error().title, QStringLiteral("The mosaic could not be shared"));
        EXPECT_TRUE(sent.error().message.startsWith(QString::fromLatin1(c.message)))
            << sent.error().message.toStdString();
    }
}

// XDG_CURRENT_DESKTOP is a colon-separated list, and GNOME appearing in it is enough. The script
// answers 'true' to every 'writable' query and succeeds for anything else.
TEST_F(XdgDesktop, GnomeTakesALastingCopyOfThePictureForBothItsKeys) {
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("ubuntu:GNOME"));
    addTool(QStringLiteral("gsettings"),
            QStringLiteral("case \"$1\" in writable) echo true;; esac\nexit 0"));
    XdgDesktopSharing desktop(environment);
    ASSERT_TRUE(desktop.canSetDesktopPicture());
    // A picture an earlier share left is replaced.
    const QDir backgrounds(desktop.desktopPictureFolder());
    // The copy goes under XDG_DATA_HOME, here root/data, rather than staying where the source
    // picture is.
    EXPECT_EQ(backgrounds.path(), root.filePath(QStringLiteral("data/backgrounds")));
    backgrounds.mkpath(QStringLiteral("."));
    QFile earlier(backgrounds.filePath(QStringLiteral("quillon-desktop-picture-1.jpeg")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    QFile other(backgrounds.filePath(QStringLiteral("holiday.jpeg")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    const QString picture = writePicture();
    ASSERT_TRUE(waitFor([&](auto done) { desktop.setDesktopPicture(picture, done); }).ok());

    // Exactly one file of the class's naming remains, under a new name, so the earlier copy was
    // removed. holiday.jpeg and the source picture are left alone.
    const QStringList kept =
        backgrounds.entryList({QStringLiteral("quillon-desktop-picture-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QString copy = backgrounds.filePath(kept[0]);
    EXPECT_NE(kept[0], QStringLiteral("quillon-desktop-picture-1.jpeg"));
    EXPECT_TRUE(backgrounds.exists(QStringLiteral("holiday.jpeg")));
    EXPECT_TRUE(QFile::exists(picture));
    const QString uri = QUrl::fromLocalFile(copy).toString();
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    const QList<QStringList> sets = [&] {
        QList<QStringList> found;
        for (const QStringList& call : calls()) {
            if (call.value(1) == QLatin1String("set")) found << call;
        }
        return found;
    }();
    // Both keys, picture-uri and then picture-uri-dark, must be set to the file URI of the copy,
    // not of the source.
    EXPECT_EQ(sets, (QList<QStringList>{{QStringLiteral("gsettings"), QStringLiteral("set"), schema,
                                         QStringLiteral("picture-uri"), uri},
                                        {QStringLiteral("gsettings"), QStringLiteral("set"), schema,
                                         QStringLiteral("picture-uri-dark"), uri}}));
}

TEST_F(XdgDesktop, TheDesktopPictureFollowsTheRunningDesktop) {
    const struct {
        const char* desktop;
        // What gsettings says to "writable": the keys this desktop's version has.
        const char* writable;
        bool offered;
        QStringList keys;
        bool path;
    } cases[] = {
        // An older GNOME has no dark picture.
        {"GNOME",
         "case \"$3\" in picture-uri) echo true;; *) echo false;; esac",
         true,
         {QStringLiteral("picture-uri")},
         false},
        {"MATE", "echo true", true, {QStringLiteral("picture-filename")}, true},
        {"X-Cinnamon", "echo true", true, {QStringLiteral("picture-uri")}, false},
        {"KDE", "echo true", false, {}, false},
        {"GNOME", "echo false", false, {}, false},
        {"", "echo true", false, {}, false},
    };
    for (const auto& c : cases) {
        // Clearing the log leaves calls() with only this case's calls.
        QFile::remove(log());
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(c.desktop));
        addTool(QStringLiteral("gsettings"),
                QStringLiteral("case \"$1\" in writable) %1;; esac\nexit 0")
                    .arg(QString::fromLatin1(c.writable)));
        XdgDesktopSharing desktop(environment);
        ASSERT_EQ(desktop.canSetDesktopPicture(), c.offered) << c.desktop << " " << c.writable;
        // Even when setting is not offered, the request must still answer, with an error.
        if (!c.offered) {
            const Status set =
                waitFor([&](auto done) { desktop.setDesktopPicture(writePicture(), done); });
            EXPECT_FALSE(set.ok());
            continue;
        }
        ASSERT_TRUE(
            waitFor([&](auto done) { desktop.setDesktopPicture(writePicture(), done); }).ok());
        QStringList keys;
        QString value;
        for (const QStringList& call : calls()) {
            if (call.value(1) != QLatin1String("set")) continue;
            keys << call.value(3);
            value = call.value(4);
        }
        EXPECT_EQ(keys, c.keys) << c.desktop;
        EXPECT_EQ(value.startsWith(QLatin1String("file://")), !c.path) << c.desktop;
        // In either form, the value must name a file that exists.
        EXPECT_TRUE(QFile::exists(c.path ? value : QUrl(value).toLocalFile())) << c.desktop;
    }
}

// gsettings reports the key writable but fails every set with status 1. The error must carry that
// status, and the file the desktop already shows must stay the only one, with no new copy left
// behind.
TEST_F(XdgDesktop, ADesktopThatRefusesThePictureKeepsTheOneItShows) {
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    addTool(QStringLiteral("gsettings"),
            QStringLiteral("case \"$1\" in writable) echo true; exit 0;; esac\nexit 1"));
    XdgDesktopSharing desktop(environment);
    const QDir backgrounds(desktop.desktopPictureFolder());
    backgrounds.mkpath(QStringLiteral("."));
    QFile shown(backgrounds.filePath(QStringLiteral("quillon-desktop-picture-1.jpeg")));
    ASSERT_TRUE(shown.open(QIODevice::WriteOnly));
    shown.close();

    const Status set = waitFor([&](auto done) { desktop.setDesktopPicture(writePicture(), done); });
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().message,
              QStringLiteral("The desktop did not take the picture (gsettings ended with status "
                             "1)."));
    EXPECT_EQ(backgrounds.entryList(QDir::Files),
              QStringList{QStringLiteral("quillon-desktop-picture-1.jpeg")});
}

// Without xdg-mime the name is empty. The entries below go under XDG_DATA_DIRS (root/system) and
// XDG_DATA_HOME (root/data).
TEST_F(XdgDesktop, TheDefaultViewerIsNamedByItsDesktopEntry) {
    XdgDesktopSharing without(environment);
    EXPECT_EQ(without.defaultPictureViewerName(), QString());

    const auto entry = [&](const QString& path, const QString& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    };
    // Only the plain Name of the [Desktop Entry] group counts: Name[zz] for another locale and the
    // Name in the action group are not taken.
    entry(root.filePath(QStringLiteral("system/applications/org.example.Viewer.desktop")),
          QStringLiteral("[Desktop Entry]\nType=Application\nName[zz]=Other\nName=Example "
                         "Viewer\nExec=viewer %U\n[Desktop Action New]\nName=New Window\n"));
    // The id kde4-gallery.desktop finds this file because a '-' in an id can stand for a
    // subfolder. When xdg-mime answers several ids separated by ';', the first one is used.
    entry(root.filePath(QStringLiteral("system/applications/kde4/gallery.desktop")),
          QStringLiteral("[Desktop Entry]\nName=Gallery\n"));
    // Debian tells the builds of ImageMagick apart in their names; the user knows ImageMagick.
    entry(root.filePath(QStringLiteral("system/applications/display-im6.q16.desktop")),
          QStringLiteral("[Desktop Entry]\nName=ImageMagick (color depth=q16)\nComment=Display "
                         "and edit image files\nExec=/usr/bin/display-im6.q16 -nostdin %F\n"));
    // A name that is wholly in brackets is kept as it stands, unlike the bracketed tail cut from
    // the ImageMagick name.
    entry(root.filePath(QStringLiteral("system/applications/brackets.desktop")),
          QStringLiteral("[Desktop Entry]\nName=(Viewer)\n"));
    // The user's own entry comes before the system's.
    entry(root.filePath(QStringLiteral("data/applications/mine.desktop")),
          QStringLiteral("[Desktop Entry]\nName=My Viewer\n"));
    entry(root.filePath(QStringLiteral("system/applications/mine.desktop")),
          QStringLiteral("[Desktop Entry]\nName=Not Mine\n"));

    // An unknown id, an id that climbs out with '..', an empty answer and a failing xdg-mime all
    // give an empty name.
    const struct {
        const char* answer;
        const char* viewer;
    } cases[] = {
        {"echo org.example.Viewer.desktop", "Example Viewer"},
        {"echo 'kde4-gallery.desktop;org.example.Viewer.desktop;'", "Gallery"},
        {"echo mine.desktop", "My Viewer"},
        {"echo display-im6.q16.desktop", "ImageMagick"},
        {"echo brackets.desktop", "(Viewer)"},
        {"echo gone.desktop", ""},
        {"echo ../escape.desktop", ""},
        {"echo", ""},
        {"exit 2", ""},
    };
    for (const auto& c : cases) {
        addTool(QStringLiteral("xdg-mime"), QString::fromLatin1(c.answer));
        XdgDesktopSharing desktop(environment);
        EXPECT_EQ(desktop.defaultPictureViewerName(), QString::fromLatin1(c.viewer)) << c.answer;
    }
    // The log is not cleared between these cases, so the first call comes from the first case and
    // shows the query made for image/jpeg.
    ASSERT_FALSE(calls().isEmpty());
    EXPECT_EQ(calls()[0], (QStringList{QStringLiteral("xdg-mime"), QStringLiteral("query"),
                                       QStringLiteral("default"), QStringLiteral("image/jpeg")}));
}

}  // namespace
}  // namespace quillon
