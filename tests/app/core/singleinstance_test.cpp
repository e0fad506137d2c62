#include "app/core/singleinstance.h"

#include "app/core/openrequestparser.h"
#include "fakewindowservices.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <latch>
#include <memory>
#include <vector>

namespace quillon {
namespace {

using testing::processEventsUntil;
using State = OpenRequestParser::State;

QByteArray number(quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

QByteArray header() { return QByteArrayLiteral("QUILLON-OPEN/1\n"); }

QByteArray onePath(const QByteArray& utf8) {
    return header() + number(1) + number(utf8.size()) + utf8;
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    State state;
};

class DecodeRequest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeRequest, AcceptsOnlyWholeRequestsOfAbsolutePaths) {
    OpenRequestParser whole;
    whole.feed(GetParam().bytes);
    EXPECT_EQ(whole.state(), GetParam().state);
    // The same, however the bytes arrive.
    OpenRequestParser parser;
    for (const char byte : GetParam().bytes) parser.feed(QByteArrayView(&byte, 1));
    EXPECT_EQ(parser.state(), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, DecodeRequest,
    ::testing::Values(
        DecodeCase{"Empty", QByteArray(), State::Incomplete},
        DecodeCase{"PartOfTheHeader", header().left(5), State::Incomplete},
        DecodeCase{"HeaderOnly", header(), State::Incomplete},
        DecodeCase{"NoPaths", header() + number(0), State::Complete},
        DecodeCase{"PartOfAPath", onePath("/a/b.quillonproj").chopped(3), State::Incomplete},
        DecodeCase{"OnePath", onePath("/a/b.quillonproj"), State::Complete},
        DecodeCase{"AnotherProgram", QByteArrayLiteral("GET / HTTP/1.1\r\n"), State::Invalid},
        DecodeCase{"RelativePath", onePath("b.quillonproj"), State::Invalid},
        DecodeCase{"NotUtf8", onePath("/a/\xff\xfe"), State::Invalid},
        DecodeCase{"NulInPath", onePath(QByteArray("/a\0b", 4)), State::Invalid},
        DecodeCase{"EmptyPath", header() + number(1) + number(0), State::Invalid},
        DecodeCase{"TooManyPaths", header() + number(OpenRequestParser::kMaximumPaths + 1),
                   State::Invalid},
        DecodeCase{"PathTooLong",
                   header() + number(1) + number(OpenRequestParser::kMaximumPathBytes + 1),
                   State::Invalid},
        DecodeCase{"HugeCount", header() + number(0xffffffffu), State::Invalid},
        DecodeCase{"BytesAfterTheEnd", onePath("/a") + "x", State::Invalid},
        DecodeCase{"TooLarge", header() + QByteArray(OpenRequestParser::kMaximumRequestBytes, 'x'),
                   State::Invalid}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleInstanceRequest, RoundTripsPathsAndRefusesWhatCannotBeSent) {
    const QStringList paths = {QStringLiteral("/home/u/My \u00e9 Mosaic.quillonproj"),
                               QStringLiteral("/tmp/a\nb")};
    OpenRequestParser decoded;
    EXPECT_EQ(decoded.feed(OpenRequestParser::encode(paths)), State::Complete);
    EXPECT_EQ(decoded.paths(), paths);
    EXPECT_TRUE(OpenRequestParser::encode({QString(70000, QLatin1Char('a'))}).isEmpty());

    // Byte by byte, the request is whole only with its last byte.
    const QByteArray bytes = OpenRequestParser::encode(paths);
    OpenRequestParser parser;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        ASSERT_EQ(parser.feed(bytes.sliced(i, 1)), State::Incomplete) << i;
    }
    EXPECT_EQ(parser.feed(bytes.last(1)), State::Complete);
    EXPECT_EQ(parser.paths(), paths);
}

// A client on a plain socket, to send exactly what a test needs and to close when it says so.
class RawClient {
public:
    explicit RawClient(const QString& socketPath) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::memcpy(address.sun_path, path.constData(),
                    std::min(size_t(path.size()), sizeof(address.sun_path) - 1));
        m_descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
            0) {
            close();
        }
    }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool isConnected() const { return m_descriptor >= 0; }
    bool send(QByteArrayView bytes) {
        return ::send(m_descriptor, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL) ==
               ssize_t(bytes.size());
    }
    // Whether the server has not closed the connection (nor answered on it).
    bool isOpenAtTheOtherEnd() const {
        char byte = 0;
        return ::recv(m_descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
    }
    // All the server sends until it closes the connection, waiting at most timeoutMs.
    QByteArray readToTheEnd(int timeoutMs) const {
        QByteArray received;
        pollfd polled = {m_descriptor, POLLIN, 0};
        char buffer[64];
        while (::poll(&polled, 1, timeoutMs) == 1) {
            const ssize_t size = ::recv(m_descriptor, buffer, sizeof(buffer), 0);
            if (size <= 0) break;
            received.append(buffer, size);
        }
        return received;
    }
    void close() {
        if (m_descriptor >= 0) ::close(m_descriptor);
        m_descriptor = -1;
    }

private:
    int m_descriptor = -1;
};

class SingleInstanceStart : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A later start, on a thread of its own.
    std::future<SingleInstance::Role> startAnotherInTheBackground(const QStringList& paths,
                                                                  int waitMs = 10000) {
        return std::async(std::launch::async, [this, paths, waitMs] {
            SingleInstance later(folder.path());
            return later.start(paths, waitMs);
        });
    }

    // A later start while this thread's event loop runs.
    SingleInstance::Role startAnother(const QStringList& paths, int waitMs = 10000) {
        std::future<SingleInstance::Role> role = startAnotherInTheBackground(paths, waitMs);
        processEventsUntil(
            [&] { return role.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return role.get();
    }

    QTemporaryDir folder;
};

TEST_F(SingleInstanceStart, ALaterStartHandsItsPathsToTheFirst) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    // Only the user may connect.
    struct stat status = {};
    ASSERT_EQ(::lstat(QFile::encodeName(first.socketPath()).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const QStringList paths = {QStringLiteral("/a/One.quillonproj"),
                               QStringLiteral("/b/Two.quillonproj")};
    EXPECT_EQ(startAnother(paths), SingleInstance::Role::HandedOff);
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0][0].toStringList(), paths);

    // A start without paths asks for a new project.
    EXPECT_EQ(startAnother({}), SingleInstance::Role::HandedOff);
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 2; }));
    EXPECT_TRUE(opened[1][0].toStringList().isEmpty());
}

TEST_F(SingleInstanceStart, GarbageOnTheSocketOpensNothingAndTheNextRequestStillWorks) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    for (const QByteArray& garbage :
         {QByteArrayLiteral("GET / HTTP/1.1\r\n\r\n"), header() + number(0xffffffffu),
          onePath("relative.quillonproj"), QByteArray(3 * 1024 * 1024, '\xff')}) {
        QLocalSocket hostile;
        hostile.connectToServer(first.socketPath());
        ASSERT_TRUE(hostile.waitForConnected(2000));
        hostile.write(garbage);
        EXPECT_TRUE(processEventsUntil(
            [&] { return hostile.state() == QLocalSocket::UnconnectedState; }, 10000));
        EXPECT_TRUE(hostile.readAll().isEmpty());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 0);

    EXPECT_EQ(startAnother({QStringLiteral("/a/One.quillonproj")}),
              SingleInstance::Role::HandedOff);
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
}

TEST_F(SingleInstanceStart, ASocketLeftByAPrimaryThatIsGoneIsReplaced) {
    QString socket;
    {
        SingleInstance gone(folder.path());
        socket = gone.socketPath();
    }
    // What a killed primary leaves: the socket's file, and no lock.
    QFile stale(socket);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance next(folder.path());
    ASSERT_EQ(next.start({QStringLiteral("/a/One.quillonproj")}, 2000),
              SingleInstance::Role::Primary);
    QSignalSpy opened(&next, &SingleInstance::openRequested);
    EXPECT_EQ(startAnother({QStringLiteral("/a/Two.quillonproj")}),
              SingleInstance::Role::HandedOff);
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
}

TEST_F(SingleInstanceStart, APrimaryThatDoesNotAnswerLetsTheStartGoOnAlone) {
    // The lock held, nobody reading the socket: a primary that hangs (stopped, say).
    SingleInstance stuck(folder.path());
    ASSERT_EQ(stuck.start({}), SingleInstance::Role::Primary);
    ASSERT_TRUE(QFile::remove(stuck.socketPath()));
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(stuck.socketPath()));
    SingleInstance later(folder.path());
    EXPECT_EQ(later.start({QStringLiteral("/a/One.quillonproj")}, 1500),
              SingleInstance::Role::Alone);
}

TEST_F(SingleInstanceStart, OfStartsAtOnceExactlyOneBecomesThePrimary) {
    constexpr int kStarts = 6;
    std::latch decided(kStarts);
    std::vector<std::future<SingleInstance::Role>> roles;
    for (int i = 0; i < kStarts; ++i) {
        roles.push_back(std::async(std::launch::async, [&] {
            SingleInstance instance(folder.path());
            // Each ends only once all have decided, so the first to take the lock holds it
            // throughout and the others hand off to it.
            const SingleInstance::Role role =
                instance.start({QStringLiteral("/a/One.quillonproj")}, 1000);
            decided.arrive_and_wait();
            return role;
        }));
    }
    int primaries = 0;
    for (auto& role : roles) primaries += role.get() == SingleInstance::Role::Primary;
    EXPECT_EQ(primaries, 1);
}

TEST_F(SingleInstanceStart, APrimaryWhoseThreadIsBusyAnswersAtOnceAndOpensLater) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    // This thread runs no events until the later start has its answer, as when it is busy
    // opening a large project.
    const QStringList paths = {QStringLiteral("/a/One.quillonproj")};
    EXPECT_EQ(startAnotherInTheBackground(paths).get(), SingleInstance::Role::HandedOff);
    EXPECT_EQ(opened.size(), 0);

    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0][0].toStringList(), paths);
}

TEST_F(SingleInstanceStart, ATrickledRequestIsAnsweredAndOpenedOnce) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    const QStringList paths = {QStringLiteral("/a/One.quillonproj"),
                               QStringLiteral("/b/Two.quillonproj")};
    const QByteArray request = OpenRequestParser::encode(paths);
    RawClient client(first.socketPath());
    ASSERT_TRUE(client.isConnected());
    for (const char byte : request) {
        ASSERT_TRUE(client.send(QByteArrayView(&byte, 1)));
        QThread::usleep(500);
    }
    EXPECT_EQ(client.readToTheEnd(10000), QByteArrayLiteral("OK\n"));

    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0][0].toStringList(), paths);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(SingleInstanceStart, IdleConnectionsBeyondTheLimitHoldAStartUpOnlyBriefly) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < SingleInstanceServer::kMaximumConnections + 4; ++i) {
        idle.push_back(std::make_unique<RawClient>(first.socketPath()));
        ASSERT_TRUE(idle.back()->isConnected());
    }
    // Idle connections are closed after about a second, so the start gets its answer well
    // within its time.
    ASSERT_EQ(startAnother({QStringLiteral("/a/One.quillonproj")}, 3000),
              SingleInstance::Role::HandedOff);
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
    for (const auto& client : idle) EXPECT_TRUE(client->readToTheEnd(10000).isEmpty());
}

TEST_F(SingleInstanceStart, ASenderGoneBeforeItsAnswerIsNotServed) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    // With every place taken by idle connections, the sender's request waits unread in the
    // socket's queue while the sender goes, as a start killed or tired of waiting does.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < SingleInstanceServer::kMaximumConnections; ++i) {
        idle.push_back(std::make_unique<RawClient>(first.socketPath()));
        ASSERT_TRUE(idle.back()->isConnected());
    }
    RawClient gone(first.socketPath());
    ASSERT_TRUE(gone.isConnected());
    ASSERT_TRUE(gone.send(OpenRequestParser::encode({QStringLiteral("/a/Gone.quillonproj")})));
    gone.close();
    for (const auto& client : idle) ASSERT_TRUE(client->isOpenAtTheOtherEnd());

    // Its request is read before the next start's, which is served.
    const QStringList paths = {QStringLiteral("/a/Here.quillonproj")};
    ASSERT_EQ(startAnother(paths), SingleInstance::Role::HandedOff);
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toStringList(), paths);
}

TEST_F(SingleInstanceStart, StoppingNeverLosesAStartThatWasAnswered) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    const QStringList paths = {QStringLiteral("/a/One.quillonproj")};
    ASSERT_EQ(startAnotherInTheBackground(paths).get(), SingleInstance::Role::HandedOff);
    // Answered, not yet opened: the application keeps running for it.
    EXPECT_FALSE(first.stopAnswering());
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0][0].toStringList(), paths);

    EXPECT_TRUE(first.stopAnswering());
    EXPECT_FALSE(QFileInfo::exists(first.socketPath()));
    // The lock is still held, so a later start finds nobody to answer and goes on alone.
    SingleInstance later(folder.path());
    EXPECT_EQ(later.start(paths, 500), SingleInstance::Role::Alone);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 1);
}

}  // namespace
}  // namespace quillon
