/*
 * Carries out desktop sharing on freedesktop desktops by running command-line tools found on the
 * PATH of the environment given at construction: xdg-email composes mail, gsettings sets the
 * desktop picture, and xdg-mime with desktop entry files names the default picture viewer. Short
 * queries run synchronously under a time limit through query. Actions run through run, whose
 * callback arrives later from the event loop, either by a queued call when the tool is missing or
 * from the process's signals. desktopPictureSetting finds the desktop's schema and writable keys
 * once and caches the answer, a negative one included. setDesktopPicture copies the picture into
 * the user's backgrounds folder, then sets each key in turn through setDesktopPictureKeys.
 */
#include "app/core/xdgdesktopsharing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <array>
#include <memory>
#include <utility>

namespace quillon {

namespace {

// Free functions have no QObject::tr, so texts are translated here under the class's context.
QString tr(const char* text) { return QCoreApplication::translate("XdgDesktopSharing", text); }

// The desktops whose picture the application can set, by a name XDG_CURRENT_DESKTOP lists.
struct DesktopEntry {
    // Compared with the upper-cased names of XDG_CURRENT_DESKTOP, hence written in upper case.
    const char* desktop;
    const char* schema;
    // The first key is required; nullptr marks a desktop with no second key.
    std::array<const char*, 2> keys;
    // Whether the key takes a file URI or a plain path.
    bool holdsUri;
};
constexpr std::array<DesktopEntry, 8> kDesktops = {{
    {"GNOME", "org.gnome.desktop.background", {"picture-uri", "picture-uri-dark"}, true},
    {"GNOME-CLASSIC", "org.gnome.desktop.background", {"picture-uri", "picture-uri-dark"}, true},
    {"UNITY", "org.gnome.desktop.background", {"picture-uri", "picture-uri-dark"}, true},
    {"BUDGIE", "org.gnome.desktop.background", {"picture-uri", "picture-uri-dark"}, true},
    {"PANTHEON", "org.gnome.desktop.background", {"picture-uri", "picture-uri-dark"}, true},
    {"X-CINNAMON", "org.cinnamon.desktop.background", {"picture-uri", nullptr}, true},
    {"CINNAMON", "org.cinnamon.desktop.background", {"picture-uri", nullptr}, true},
    {"MATE", "org.mate.background", {"picture-filename", nullptr}, false},
}};

// Marks the copies this code writes, so that the clean-up after setting a picture removes only
// those.
constexpr const char* kDesktopPicturePrefix = "quillon-desktop-picture-";

Error sharingError(const QString& message) {
    // Every sharing failure carries this one title with its own explanation.
    return Error{tr("The mosaic could not be shared"), message};
}

// The value of a key of the [Desktop Entry] group in a desktop entry's text, in the user's
// language where the entry has it.
QString desktopEntryValue(const QString& text, const QString& key) {
    const QString language = QLocale::system().name();
    // For locale "de_AT" the keys tried are "Name[de_AT]", "Name[de]" and "Name", in that order of
    // preference.
    const QStringList wanted = {
        key + QLatin1Char('[') + language + QLatin1Char(']'),
        key + QLatin1Char('[') + language.section(QLatin1Char('_'), 0, 0) + QLatin1Char(']'), key};
    std::array<QString, 3> found;
    bool inEntry = false;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any group header switches the reading on or off, so keys of other groups, such as
            // actions, are ignored.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry) continue;
        // The line is split at its first "=", so a value may itself hold "="; lines without one,
        // such as most comments, are skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        const QString name = line.left(equals).trimmed();
        for (std::size_t i = 0; i < found.size(); ++i) {
            // Only the first occurrence of each key is kept.
            if (name == wanted[qsizetype(i)] && found[i].isEmpty()) {
                found[i] = line.mid(equals + 1).trimmed();
            }
        }
    }
    // Preference follows the wanted list, not the order in the file; an empty value counts as
    // absent.
    for (const QString& value : found) {
        if (!value.isEmpty()) return value;
    }
    return {};
}

// A program's name without the qualifier a distribution adds in parentheses to tell its builds
// apart ("ImageMagick (color depth=q16)" is ImageMagick to its user).
QString plainName(const QString& name) {
    const QString trimmed = name.trimmed();
    // "Viewer (x)" gives "Viewer"; a name not ending in ")" is kept as it is.
    if (!trimmed.endsWith(QLatin1Char(')'))) return trimmed;
    const qsizetype open = trimmed.lastIndexOf(QLatin1String(" ("));
    // A name that is all parentheses, such as "(beta)", has no " (" after a first character and is
    // kept whole.
    if (open <= 0) return trimmed;
    const QString plain = trimmed.left(open).trimmed();
    return plain.isEmpty() ? trimmed : plain;
}

}  // namespace

XdgDesktopSharing::XdgDesktopSharing(QProcessEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {}

XdgDesktopSharing::~XdgDesktopSharing() {
    // Only the processes that run() creates are direct children. Disconnecting first keeps their
    // handlers, and so the callbacks, from running during destruction; each running one is killed
    // and waited for at most kQueryMilliseconds.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect();
        if (process->state() == QProcess::NotRunning) continue;
        process->kill();
        process->waitForFinished(kQueryMilliseconds);
    }
}

QString XdgDesktopSharing::findTool(const QString& name) const {
    // Searches the PATH of the given environment, not this process's own.
    const QStringList path =
        m_environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // An empty PATH finds nothing; findExecutable with no folders would search the system's
    // default path instead.
    if (path.isEmpty()) return {};
    return QStandardPaths::findExecutable(name, path);
}

std::optional<QString> XdgDesktopSharing::query(const QString& tool,
                                                const QStringList& arguments) const {
    const QString program = findTool(tool);
    if (program.isEmpty()) return std::nullopt;
    // Runs on the calling thread and blocks it for up to kQueryMilliseconds, twice that when the
    // tool must be killed.
    QProcess process;
    process.setProcessEnvironment(m_environment);
    // With no input the tool cannot wait on the terminal; only its standard output is read, once
    // it has finished.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(kQueryMilliseconds)) {
        process.kill();
        process.waitForFinished(kQueryMilliseconds);
        return std::nullopt;
    }
    // A crash or a nonzero status counts like a missing tool: no answer at all.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

void XdgDesktopSharing::run(const QString& tool, const QStringList& arguments,
                            std::function<void(int)> done) {
    const QString program = findTool(tool);
    if (program.isEmpty()) {
        // Queued, so done is never called from inside run, just as when the process reports back.
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(-1); }, Qt::QueuedConnection);
        return;
    }
    auto* process = new QProcess(this);
    process->setProcessEnvironment(m_environment);
    // What the tool starts (a mail program) may outlive it: it must not hold our pipes.
    process->setStandardInputFile(QProcess::nullDevice());
    // With no output pipe, nothing here reads the tool's output.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Both handlers hold the one callback. Exactly one calls it: a failed start emits no finished,
    // and a crash is passed over in errorOccurred.
    auto shared = std::make_shared<std::function<void(int)>>(std::move(done));
    connect(process, &QProcess::finished, this,
            [process, shared](int exitCode, QProcess::ExitStatus status) {
                // deleteLater, as the process is still inside its own signal.
                process->deleteLater();
                (*shared)(status == QProcess::NormalExit ? exitCode : -1);
            });
    connect(process, &QProcess::errorOccurred, this, [process, shared](QProcess::ProcessError e) {
        // A crash is heard through finished as well.
        if (e != QProcess::FailedToStart) return;
        process->deleteLater();
        (*shared)(-1);
    });
    // Started after the connections, so a failure to start is heard.
    process->start(program, arguments);
}

bool XdgDesktopSharing::canComposeEmail() const {
    // Checks only that xdg-email is on the PATH, not that a mail program is set up.
    return !findTool(QStringLiteral("xdg-email")).isEmpty();
}

void XdgDesktopSharing::composeEmail(const QString& attachment, const QString& body,
                                     std::function<void(Status)> done) {
    run(QStringLiteral("xdg-email"),
        {QStringLiteral("--utf8"), QStringLiteral("--body"), body, QStringLiteral("--attach"),
         attachment},
        [done = std::move(done)](int exitCode) {
            switch (exitCode) {
                case 0:
                    done(Status());
                    return;
                case -1:
                    done(sharingError(tr("The desktop's mail program could not be started.")));
                    return;
                // Status 3 from xdg-email is reported as no mail program being set up.
                case 3:
                    done(
                        sharingError(tr("No mail program is set up on this desktop. Choose one "
                                        "in the desktop's settings and share again.")));
                    return;
                default:
                    done(sharingError(
                        tr("The desktop's mail program did not take the picture (xdg-email "
                           "ended with status %1).")
                            .arg(exitCode)));
            }
        });
}

const std::optional<XdgDesktopSharing::DesktopPictureSetting>&
XdgDesktopSharing::desktopPictureSetting() const {
    if (m_desktopPicture) return *m_desktopPicture;
    // The empty optional is cached before any query, so a desktop that cannot set its picture is
    // answered later without running gsettings again.
    m_desktopPicture.emplace();
    // "ubuntu:GNOME" gives "UBUNTU" and "GNOME"; the first listed name in the table decides, and
    // no later one is tried even when its keys turn out unwritable.
    const QStringList desktops = m_environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"))
                                     .toUpper()
                                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& desktop : desktops) {
        for (const DesktopEntry& entry : kDesktops) {
            if (desktop != QLatin1String(entry.desktop)) continue;
            DesktopPictureSetting setting{QString::fromLatin1(entry.schema), {}, entry.holdsUri};
            for (const char* key : entry.keys) {
                if (!key) continue;
                // A key the desktop's version does not have (the dark picture of older GNOME)
                // is left out; the first one is required.
                const std::optional<QString> writable =
                    query(QStringLiteral("gsettings"),
                          {QStringLiteral("writable"), setting.schema, QString::fromLatin1(key)});
                // With GNOME's picture-uri writable and picture-uri-dark unknown, keys ends up as
                // picture-uri alone; an unwritable first key leaves keys empty and the setting
                // absent.
                if (writable && writable->trimmed() == QLatin1String("true")) {
                    setting.keys << QString::fromLatin1(key);
                } else if (setting.keys.isEmpty()) {
                    break;
                }
            }
            if (!setting.keys.isEmpty()) m_desktopPicture->emplace(std::move(setting));
            // A reference to the cached member, valid as long as this object.
            return *m_desktopPicture;
        }
    }
    return *m_desktopPicture;
}

bool XdgDesktopSharing::canSetDesktopPicture() const { return desktopPictureSetting().has_value(); }

QString XdgDesktopSharing::desktopPictureFolder() const {
    QString data = m_environment.value(QStringLiteral("XDG_DATA_HOME"));
    if (data.isEmpty()) {
        // "/home/u" as HOME gives "/home/u/.local/share/backgrounds".
        data = m_environment.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share");
    }
    return QDir(data).filePath(QStringLiteral("backgrounds"));
}

void XdgDesktopSharing::setDesktopPicture(const QString& picture,
                                          std::function<void(Status)> done) {
    // Answers through the event loop, so done is never called from inside setDesktopPicture.
    const auto later = [this](std::function<void(Status)> answer, Status status) {
        QMetaObject::invokeMethod(
            this, [answer = std::move(answer), status = std::move(status)] { answer(status); },
            Qt::QueuedConnection);
    };
    const std::optional<DesktopPictureSetting>& setting = desktopPictureSetting();
    if (!setting) {
        later(std::move(done), sharingError(tr("This desktop does not let Quillon set its "
                                               "picture.")));
        return;
    }
    // The desktop reads its picture whenever it starts: it gets a copy of its own, which no
    // clean-up of the application's temporary files removes. A new name each time makes the
    // desktop read it afresh.
    const QDir folder(desktopPictureFolder());
    // The prefix, the current milliseconds and ".jpeg", whatever the picture's own format.
    const QString kept = folder.filePath(QString::fromLatin1(kDesktopPicturePrefix) +
                                         QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                         QStringLiteral(".jpeg"));
    // mkpath creates the folder with its parents; QFile::copy does not overwrite an existing file,
    // and a failure of either is reported.
    if (!folder.mkpath(QStringLiteral(".")) || !QFile::copy(picture, kept)) {
        later(std::move(done), sharingError(tr("The picture could not be copied to %1.")
                                                .arg(QDir::toNativeSeparators(folder.path()))));
        return;
    }
    const QString value = setting->holdsUri ? QUrl::fromLocalFile(kept).toString() : kept;
    setDesktopPictureKeys(setting->keys, value, 0,
                          [folder, kept, done = std::move(done)](Status status, int keysSet) {
                              // One picture is kept: the one the desktop shows now.
                              const QStringList ours = folder.entryList(
                                  {QString::fromLatin1(kDesktopPicturePrefix) + QLatin1Char('*')},
                                  QDir::Files);
                              for (const QString& name : ours) {
                                  const QString path = folder.filePath(name);
                                  // When any key took the new picture, every older copy goes; when
                                  // none did, only the new copy goes, and the picture the desktop
                                  // shows stays. With the first of two keys set and the second
                                  // failing, the old copies go and the error is still reported.
                                  if (keysSet > 0 ? path != kept : path == kept)
                                      QFile::remove(path);
                              }
                              done(std::move(status));
                          });
}

void XdgDesktopSharing::setDesktopPictureKeys(QStringList keys, QString value, int keysSet,
                                              std::function<void(Status, int)> done) {
    // Reached after the last key; the first call always has a key, as a setting exists only with
    // one.
    if (keys.isEmpty()) {
        done(Status(), keysSet);
        return;
    }
    // Each step sets one key, then calls itself from the tool's callback with the rest and one
    // more key counted, stopping at the first failure with the count so far.
    const QString key = keys.takeFirst();
    const QString schema = desktopPictureSetting()->schema;
    run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value},
        [this, keys = std::move(keys), value, keysSet,
         done = std::move(done)](int exitCode) mutable {
            if (exitCode != 0) {
                done(sharingError(tr("The desktop did not take the picture (gsettings ended "
                                     "with status %1).")
                                      .arg(exitCode)),
                     keysSet);
                return;
            }
            setDesktopPictureKeys(std::move(keys), std::move(value), keysSet + 1, std::move(done));
        });
}

QString XdgDesktopSharing::defaultPictureViewerName() const {
    const std::optional<QString> answer =
        query(QStringLiteral("xdg-mime"),
              {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("image/jpeg")});
    if (!answer) return {};
    // From an answer such as "viewer.desktop;" only the part before the first ";" counts; an id
    // with "/" could name a file outside the applications folders, so it is refused.
    const QString id = answer->trimmed().section(QLatin1Char(';'), 0, 0).trimmed();
    if (!id.endsWith(QLatin1String(".desktop")) || id.contains(QLatin1Char('/'))) return {};

    QString home = m_environment.value(QStringLiteral("XDG_DATA_HOME"));
    if (home.isEmpty()) {
        home = m_environment.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share");
    }
    QString dirs = m_environment.value(QStringLiteral("XDG_DATA_DIRS"));
    // The XDG default when the variable is unset; the user's own data folder is searched first, so
    // its entries win.
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    const QStringList roots = QStringList{home} + dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // A desktop entry's id is its path under "applications" with "-" for "/".
    QStringList names = {id};
    // "a-b-c.desktop" also gives "a/b-c.desktop" and "a-b/c.desktop", one dash turned into "/" at
    // a time.
    for (qsizetype dash = id.indexOf(QLatin1Char('-')); dash >= 0;
         dash = id.indexOf(QLatin1Char('-'), dash + 1)) {
        names << id.left(dash) + QLatin1Char('/') + id.mid(dash + 1);
    }
    for (const QString& root : roots) {
        for (const QString& name : names) {
            QFile entry(QDir(root).filePath(QStringLiteral("applications/") + name));
            if (!entry.open(QIODevice::ReadOnly)) continue;
            // A desktop entry is a few kilobytes; a larger file is no entry.
            const QString text = QString::fromUtf8(entry.read(1 << 20));
            const QString viewer = plainName(desktopEntryValue(text, QStringLiteral("Name")));
            // An entry with no usable name is passed over, and the search goes on.
            if (!viewer.isEmpty()) return viewer;
        }
    }
    // Empty when xdg-mime answers nothing usable or no entry names the viewer.
    return {};
}

}  // namespace quillon
