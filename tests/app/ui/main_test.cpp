#include "app/core/projectdocument.h"
#include "app/core/singleinstance.h"
#include "app/core/singleinstanceserver.h"
#include "app/ui/mydocumentcontroller.h"
#include "core/fakewindowservices.h"
#include "core/rawsocketclient.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace quillon {
namespace {

using testing::processEventsUntil;

// The executable as the desktop starts it, with a runtime folder and settings of the test's own,
// so that it never hands off to a Quillon of the user or of another test.
class QuillonExecutable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("config/Quillon")));
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("runtime")));
        ASSERT_TRUE(QFile::setPermissions(runtime(),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("dontShowGetStarted1"), true);
    }

    void TearDown() override {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    QString runtime() const { return folder.filePath(QStringLiteral("runtime")); }
    QString settingsFile() const {
        return folder.filePath(QStringLiteral("config/Quillon/Quillon.conf"));
    }
    QString socket() const { return SingleInstance(runtime()).socketPath(); }
    // The socket file's inode, 0 when there is none.
    ino_t socketInode() const {
        struct stat status = {};
        return ::lstat(QFile::encodeName(socket()).constData(), &status) == 0 ? status.st_ino : 0;
    }

    // The stand-in for a running Quillon, whose server waits limitMs for a request's bytes; busy
    // until freeBusyPrimary().
    QProcess& startBusyPrimary(int limitMs) {
        QProcess& primary =
            start({QStringLiteral("primary"), record(), QString::number(limitMs)}, peer());
        EXPECT_TRUE(primary.waitForReadyRead(30000));
        EXPECT_EQ(primary.readLine().trimmed(), QByteArrayLiteral("busy"));
        return primary;
    }
    static void freeBusyPrimary(QProcess& primary) { primary.write("free\n"); }
    // The paths of each request the stand-in opened.
    QStringList requests() const {
        QFile file(record());
        if (!file.open(QIODevice::ReadOnly)) return QStringList();
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString record() const { return folder.filePath(QStringLiteral("requests")); }
    static QString peer() { return QStringLiteral(QUILLON_SINGLE_INSTANCE_PEER); }

    QProcess& start(const QStringList& arguments,
                    const QString& program = QStringLiteral(QUILLON_EXECUTABLE)) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(folder.path());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        processes.push_back(std::move(process));
        return *processes.back();
    }

    QStringList recentDocuments() const {
        return QSettings(settingsFile(), QSettings::IniFormat)
            .value(QStringLiteral("recentDocuments"))
            .toStringList();
    }

    QString saveProject(const QString& name) {
        const QString path = folder.filePath(name);
        ProjectDocument document;
        testing::FakeWindowServices services;
        document.makeWindowControllers(services);
        EXPECT_TRUE(document.saveToPackage(path).ok());
        return QFileInfo(path).absoluteFilePath();
    }

    QTemporaryDir folder;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(QuillonExecutable, ALaterStartHandsItsProjectToTheRunningQuillonAndEnds) {
    const QString project = saveProject(QStringLiteral("Hand Off.quillonproj"));

    QProcess& first = start({});
    ASSERT_TRUE(processEventsUntil([&] { return QFileInfo::exists(socket()); }, 30000));

    // Named relative to its own folder, as a shell passes it.
    QProcess& second = start({QStringLiteral("Hand Off.quillonproj")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The first opened it, as File > Open does: it is its most recent document.
    EXPECT_TRUE(processEventsUntil([&] { return recentDocuments().value(0) == project; }, 30000))
        << recentDocuments().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed, the first leaves its socket behind: the next start answers on it instead.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    const ino_t left = socketInode();
    ASSERT_NE(left, 0u);
    QProcess& third = start({});
    ASSERT_TRUE(processEventsUntil([&] { return socketInode() != left; }, 30000));
    QProcess& fourth = start({});
    ASSERT_TRUE(fourth.waitForFinished(30000));
    EXPECT_EQ(fourth.exitCode(), 0);
    EXPECT_EQ(third.state(), QProcess::Running);
}

// A project named with a trailing slash (as a shell completes a folder's name) or with ".." is the
// package it names: opened from the command line, and handed over to the running Quillon alike.
TEST_F(QuillonExecutable, ATrailingSlashOrDotDotNamesThePackage) {
    const QString project = saveProject(QStringLiteral("Trail.quillonproj"));
    const QString other = saveProject(QStringLiteral("Other.quillonproj"));

    QProcess& first = start({QStringLiteral("Trail.quillonproj/")});
    ASSERT_TRUE(processEventsUntil([&] { return recentDocuments().value(0) == project; }, 30000))
        << recentDocuments().join(QLatin1Char(',')).toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return QFileInfo::exists(socket()); }, 30000));

    QProcess& second = start({QStringLiteral("runtime/../Other.quillonproj//")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(processEventsUntil([&] { return recentDocuments().value(0) == other; }, 30000))
        << recentDocuments().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(recentDocuments(), (QStringList{other, project}));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A Quillon busy opening a large project answers a later start at once; it opens the projects
// handed over when it is free, but never one whose start was gone before its answer.
TEST_F(QuillonExecutable, ABusyQuillonAnswersALaterStartAtOnce) {
    // Limits no step meets: connections stay open until the test closes them.
    QProcess& primary = startBusyPrimary(3600 * 1000);

    // Answered only once the primary is free, it would give up after 10 s and open the project
    // itself, and so still run.
    QProcess& second = start({QStringLiteral("One.quillonproj")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(requests().isEmpty());

    // With every place taken by idle connections, the sender's request waits unread until
    // after it was killed.
    QProcess& killed =
        start({QStringLiteral("send"), folder.filePath(QStringLiteral("Killed"))}, peer());
    ASSERT_TRUE(killed.waitForReadyRead(30000));
    std::vector<std::unique_ptr<testing::RawSocketClient>> idle;
    for (int i = 0; i < SingleInstanceServer::kMaximumConnections; ++i) {
        idle.push_back(std::make_unique<testing::RawSocketClient>(socket()));
        ASSERT_TRUE(idle.back()->isConnected());
    }
    killed.readAll();
    killed.write("go\n");
    ASSERT_TRUE(killed.waitForReadyRead(30000));
    EXPECT_EQ(killed.readLine().trimmed(), QByteArrayLiteral("sent"));
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10000));
    // No idle connection closed yet, so the primary had not read the request meanwhile.
    for (const auto& connection : idle) ASSERT_TRUE(connection->isOpenAtTheOtherEnd());
    idle.clear();

    QProcess& third = start({QStringLiteral("Two.quillonproj")});
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_EQ(third.exitCode(), 0);

    freeBusyPrimary(primary);
    ASSERT_TRUE(processEventsUntil([&] { return requests().size() == 2; }, 60000));
    EXPECT_EQ(requests(), QStringList({folder.filePath(QStringLiteral("One.quillonproj")),
                                       folder.filePath(QStringLiteral("Two.quillonproj"))}));
    EXPECT_EQ(primary.state(), QProcess::Running);
}

// A file manager's Open of a large selection: every project reaches the running Quillon, in
// order, however many requests that takes.
TEST_F(QuillonExecutable, AStartNamingMoreThanAThousandProjectsHandsThemAllOff) {
    QProcess& primary = startBusyPrimary(5000);
    freeBusyPrimary(primary);

    QStringList paths;
    for (int i = 0; i < 1100; ++i) {
        paths << folder.filePath(QStringLiteral("%1/Project %2.quillonproj")
                                     .arg(QString(200, u'f'))
                                     .arg(i, 4, 10, QLatin1Char('0')));
    }
    QProcess& later = start(paths);
    ASSERT_TRUE(later.waitForFinished(60000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0);

    QStringList received;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            received = requests().join(QLatin1Char('\t')).split(QLatin1Char('\t'));
            return received.size() >= paths.size();
        },
        60000));
    EXPECT_EQ(received, paths);
    EXPECT_EQ(primary.state(), QProcess::Running);
}

// A package another Quillon has open (another login of the same user) is refused with an alert,
// as any project that cannot be opened is.
TEST_F(QuillonExecutable, AProjectOpenInAnotherProcessIsRefusedWithAnAlert) {
    const QString project = saveProject(QStringLiteral("Elsewhere.quillonproj"));
    QProcess& other = start({project});
    ASSERT_TRUE(processEventsUntil([&] { return recentDocuments().value(0) == project; }, 30000));

    MyDocumentController documents;
    EXPECT_EQ(documents.openDocumentWithContentsOfURL(project), nullptr);
    QMessageBox* alert = documents.pendingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("The project is already open"));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("Elsewhere.quillonproj")));
    alert->button(QMessageBox::Ok)->click();
    EXPECT_EQ(other.state(), QProcess::Running);
}

}  // namespace
}  // namespace quillon
