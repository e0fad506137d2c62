#pragma once

// The package tool (a second process on a project package) as the document tests start it: as
// this user or as an ordinary one, with the shim that makes its file system fail as a test
// asks; and a test's own case run as an ordinary user.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <functional>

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

// Makes this process user for good, its supplementary groups dropped first. Calls only what is
// safe in a child between fork and exec.
inline bool become(const OrdinaryUser& user) {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
           ::setresuid(user.uid, user.uid, user.uid) == 0;
}

// Gives the tree to user and group, links not followed.
inline void giveTree(const QString& root, uid_t uid, gid_t gid) {
    ASSERT_EQ(::lchown(QFile::encodeName(root).constData(), uid, gid), 0);
    QDirIterator entries(root,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        ASSERT_EQ(::lchown(QFile::encodeName(entries.next()).constData(), uid, gid), 0);
    }
}

// Runs a case that permissions must bind. They do not bind root, so as root the case runs in a
// forked child that drops to nobody, who owns folder's tree meanwhile, and the child reports the
// case's failures back through a pipe; as an ordinary user it runs here.
inline void runAsOrdinaryUser(const QString& folder, const std::function<void()>& body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    // Each failure of the child's, as "file\nline\nmessage\0".
    class Reporter : public ::testing::EmptyTestEventListener {
    public:
        explicit Reporter(int descriptor) : m_descriptor(descriptor) {}
        void OnTestPartResult(const ::testing::TestPartResult& result) override {
            if (!result.failed()) return;
            const QByteArray record = QByteArray(result.file_name() ? result.file_name() : "") +
                                      '\n' + QByteArray::number(result.line_number()) + '\n' +
                                      result.message() + '\0';
            for (qsizetype sent = 0; sent < record.size();) {
                const ssize_t written =
                    ::write(m_descriptor, record.constData() + sent, record.size() - sent);
                if (written < 0 && errno != EINTR) return;
                sent += written > 0 ? written : 0;
            }
        }

    private:
        int m_descriptor;
    };
    const OrdinaryUser user = nobody();
    giveTree(folder, user.uid, user.gid);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ends[0]);
        // The failures are printed once, by the test that asked for the case.
        ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
        delete listeners.Release(listeners.default_result_printer());
        listeners.Append(new Reporter(ends[1]));
        if (!become(user)) {
            ADD_FAILURE() << "could not become nobody";
        } else if (::access(QFile::encodeName(folder).constData(), X_OK) != 0) {
            ADD_FAILURE() << "nobody cannot reach " << folder.toStdString()
                          << ": the temporary folder must lie in folders that anyone may search";
        } else {
            body();
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            report.append(buffer, got);
        else if (errno != EINTR)
            break;
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    for (const QByteArray& record : report.split('\0')) {
        const QList<QByteArray> parts = record.split('\n');
        if (parts.size() < 3) continue;
        ADD_FAILURE_AT(parts[0].constData(), parts[1].toInt())
            << record.mid(parts[0].size() + parts[1].size() + 2).toStdString();
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the case run as nobody did not end normally (wait status " << status << ")";
    giveTree(folder, ::geteuid(), ::getegid());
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
        // Runs it as an ordinary user, whom permissions bind: where this process is root (as in
        // CI), a forked child drops to nobody before it starts the tool, and reports back through
        // its output; a test that runs as an ordinary user runs the tool as itself.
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
        if (setting.asNobody && ::geteuid() == 0) {
            const OrdinaryUser user = nobody();
            EXPECT_EQ(
                ::chown(QFile::encodeName(m_temporary.path()).constData(), user.uid, user.gid), 0);
            m_process.setChildProcessModifier([user] {
                if (!become(user)) {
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
