#pragma once

// The package tool (a second process on a project package) as the document tests start it: as
// this user or as nobody, with the shim that makes its file system fail as a test asks.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace quillon {

// The user nobody, whom tests that need an ordinary user run as (CI runs as root).
struct OrdinaryUser {
    uid_t uid = 65534;
    gid_t gid = 65534;
};

inline OrdinaryUser nobody() {
    OrdinaryUser user;
    if (const passwd* entry = ::getpwnam("nobody")) {
        user.uid = entry->pw_uid;
        user.gid = entry->pw_gid;
    }
    return user;
}

// The package tool running as another process: it opens a package and keeps it open, or saves
// it again.
class Tool {
public:
    // With shim, the tool runs with the NFS shim preloaded, failing the syncs of what matches
    // failingSync.
    enum class Shim { None, Nfs };
    struct Setting {
        Shim shim = Shim::None;
        QString failingSync;
        // More of the shim's settings, NAME=VALUE.
        QStringList environment;
        // Runs it as nobody: a forked child that drops to that user before it starts the tool,
        // and reports back through its output.
        bool asNobody = false;
        // Where relative paths start; this process's own folder when empty.
        QString workingDirectory;
    };
    explicit Tool(const QStringList& arguments, Shim shim = Shim::None,
                  const QString& failingSync = QString())
        : Tool(arguments, Setting{shim, failingSync, {}, false, QString()}) {}
    Tool(const QStringList& arguments, const Setting& setting) {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // What a killed tool leaves in its temporary folder goes with this one.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), m_temporary.path());
        if (setting.shim == Shim::Nfs) {
            environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUILLON_NFS_SHIM));
            environment.insert(QStringLiteral("QUILLON_TEST_FAILING_SYNC"), setting.failingSync);
            for (const QString& variable : setting.environment) {
                const qsizetype equals = variable.indexOf(u'=');
                environment.insert(variable.left(equals), variable.mid(equals + 1));
            }
            // The shim comes ahead of a sanitizer's runtime, which would refuse to start.
            const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
            environment.insert(
                QStringLiteral("ASAN_OPTIONS"),
                asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
        }
        if (setting.asNobody) {
            const OrdinaryUser user = nobody();
            EXPECT_EQ(
                ::chown(QFile::encodeName(m_temporary.path()).constData(), user.uid, user.gid), 0);
            m_process.setChildProcessModifier([user] {
                if (::setgroups(0, nullptr) != 0 ||
                    ::setresgid(user.gid, user.gid, user.gid) != 0 ||
                    ::setresuid(user.uid, user.uid, user.uid) != 0) {
                    static const char kMessage[] = "failed: could not become nobody\n";
                    static_cast<void>(::write(STDOUT_FILENO, kMessage, sizeof kMessage - 1));
                    ::_exit(127);
                }
            });
        }
        m_process.setProcessEnvironment(environment);
        if (!setting.workingDirectory.isEmpty()) {
            m_process.setWorkingDirectory(setting.workingDirectory);
        }
        m_process.start(QStringLiteral(QUILLON_PACKAGE_TOOL), arguments);
    }
    // A tool still holding a package when the test is done with it is stopped.
    ~Tool() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;
    // Waits until it has the package open (true), or has ended without.
    bool waitUntilOpened() {
        while (!m_output.contains("opened\n")) {
            if (m_process.state() == QProcess::NotRunning) return false;
            m_process.waitForReadyRead(100);
            m_output += m_process.readAllStandardOutput();
        }
        return true;
    }
    // What it said, once it has ended.
    QString finish() {
        EXPECT_TRUE(m_process.waitForFinished(60000));
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output);
    }
    [[nodiscard]] bool wasKilled() const { return m_process.exitStatus() == QProcess::CrashExit; }

private:
    QTemporaryDir m_temporary;
    QProcess m_process;
    QByteArray m_output;
};

}  // namespace quillon
