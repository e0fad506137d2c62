/*
 * Tests the single-instance handoff: OpenRequestParser's decoding, encoding and splitting of path
 * lists into size-limited requests, then whole SingleInstance starts run against each other over a
 * local socket. In the fixture tests the first instance is made on the test thread, and each later
 * start runs on a std::async thread. Meanwhile the test thread either runs its events with
 * processEventsUntil or blocks on the result. All instances in one test share the fixture's
 * temporary folder, so they find the same lock and socket. StandInListener and RawSocketClient let
 * a test work the server's or a client's end of that socket by hand, to provoke hangs, refusals,
 * garbage and idle connections.
 */
#include "app/core/singleinstance.h"

#include "app/core/localsocketaddress.h"
#include "app/core/openrequestparser.h"
#include "fakewindowservices.h"
#include "rawsocketclient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillon {
namespace {

using testing::processEventsUntil;
using testing::RawSocketClient;
using State = OpenRequestParser::State;
using namespace std::chrono_literals;

// Four bytes, most significant first, as the request encodes counts and lengths; number(1) gives
// 00 00 00 01.
QByteArray number(quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// The fixed 15-byte first line of every request; with the 4-byte path count it makes the 19 bytes
// subtracted in the BySize case below.
QByteArray header() { return QByteArrayLiteral("QUILLON-OPEN/1\n"); }

// A whole request carrying one path: count 1, then the path's byte length, then its bytes with no
// terminator, so any further byte makes the request invalid.
QByteArray onePath(const QByteArray& utf8) {
    return header() + number(1) + number(utf8.size()) + utf8;
}

// name becomes the test's suffix, bytes is the whole input, and state is the only state the parser
// may end in.
struct DecodeCase {
    const char* name;
    QByteArray bytes;
    State state;
};

class DecodeRequest : public ::testing::TestWithParam<DecodeCase> {};

// Feeding everything at once and then one byte per call must give the same state, so the parser
// may rely on no chunk boundary; for Empty the byte loop feeds nothing and the fresh parser must
// already report Incomplete.
TEST_P(DecodeRequest, AcceptsOnlyWholeRequestsOfAbsolutePaths) {
    OpenRequestParser whole;
    whole.feed(GetParam().bytes);
    EXPECT_EQ(whole.state(), GetParam().state);
    // The same, however the bytes arrive.
    OpenRequestParser parser;
    for (const char byte : GetParam().bytes) parser.feed(QByteArrayView(&byte, 1));
    EXPECT_EQ(parser.state(), GetParam().state);
}

// Several invalid cases carry no path bytes at all: HugeCount, TooManyPaths and PathTooLong are
// rejected from the announced count or length alone, and BytesAfterTheEnd shows that Complete is
// lost again when more bytes follow.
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
    // One path has a non-ASCII letter and one a newline; since each path is length-prefixed,
    // neither needs escaping to come back unchanged.
    const QStringList paths = {QStringLiteral("/home/u/My \u00e9 Mosaic.quillonproj"),
                               QStringLiteral("/tmp/a\nb")};
    OpenRequestParser decoded;
    EXPECT_EQ(decoded.feed(OpenRequestParser::encode(paths)), State::Complete);
    EXPECT_EQ(decoded.paths(), paths);
    // What the running Quillon would refuse is not sent.
    EXPECT_TRUE(OpenRequestParser::encode(
                    {QLatin1Char('/') + QString(OpenRequestParser::kMaximumPathBytes, u'a')})
                    .isEmpty());
    // encode returns an empty array rather than a request the server would reject, for a relative
    // path as for a path one byte over kMaximumPathBytes.
    EXPECT_TRUE(OpenRequestParser::encode({QStringLiteral("b.quillonproj")}).isEmpty());

    // Byte by byte, the request is whole only with its last byte.
    const QByteArray bytes = OpenRequestParser::encode(paths);
    OpenRequestParser parser;
    // Every prefix short of the last byte must stay Incomplete; the streamed index names the
    // offset that failed.
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        ASSERT_EQ(parser.feed(bytes.sliced(i, 1)), State::Incomplete) << i;
    }
    EXPECT_EQ(parser.feed(bytes.last(1)), State::Complete);
    EXPECT_EQ(parser.paths(), paths);
}

// Each path is "/p/NNNN.quillonproj" with the index zero-padded to four digits, 19 characters,
// then padded with 'x' to exactly bytes characters, all ASCII so characters equal UTF-8 bytes;
// bytes must be at least 19, and a count of 0 gives an empty list.
QStringList manyPaths(int count, int bytes) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QString path = QStringLiteral("/p/%1.quillonproj").arg(i, 4, 10, QLatin1Char('0'));
        paths << path + QString(bytes - path.size(), u'x');
    }
    return paths;
}

struct SplitCase {
    const char* name;
    int pathCount;
    int pathBytes;
    // The pathCount of each successive part, in order, that encodePart must produce.
    std::vector<qsizetype> parts;
};

class SplitRequest : public ::testing::TestWithParam<SplitCase> {};

// However many paths a start has, they go in requests that the running Quillon reads, in order.
TEST_P(SplitRequest, CarriesEveryPathInRequestsWithinTheLimits) {
    const QStringList paths = manyPaths(GetParam().pathCount, GetParam().pathBytes);
    QStringList received;
    std::vector<qsizetype> parts;
    qsizetype first = 0;
    // The do-while runs once even for an empty list, which yields the single part {0}; each part
    // starts where the previous one's pathCount ended and must parse on its own.
    do {
        const OpenRequestParser::Part part = OpenRequestParser::encodePart(paths, first);
        ASSERT_LE(part.request.size(), OpenRequestParser::kMaximumRequestBytes);
        OpenRequestParser parser;
        ASSERT_EQ(parser.feed(part.request), State::Complete);
        ASSERT_EQ(parser.paths().size(), part.pathCount);
        received += parser.paths();
        parts.push_back(part.pathCount);
        first += part.pathCount;
    } while (first < paths.size());
    EXPECT_EQ(received, paths);
    EXPECT_EQ(parts, GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SplitRequest,
    ::testing::Values(SplitCase{"NoneAsksForANewProject", 0, 0, {0}},
                      SplitCase{"ByCount", 2100, 40, {1024, 1024, 52}},
                      // (1 MiB - 19) / (4 + 2000)
                      SplitCase{"BySize", 1100, 2000, {523, 523, 54}},
                      SplitCase{
                          "TheLongestPaths", 5, int(OpenRequestParser::kMaximumPathBytes), {3, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// encodePart stops before a path no request may carry: from index 0 it carries only the first
// path, and starting at the relative path it returns an empty request with nothing to send.
TEST(SingleInstanceRequest, APathNoRequestCarriesEndsThePartsBeforeIt) {
    const QStringList paths = {QStringLiteral("/a/One.quillonproj"),
                               QStringLiteral("relative.quillonproj"),
                               QStringLiteral("/a/Two.quillonproj")};
    EXPECT_EQ(OpenRequestParser::encodePart(paths).pathCount, 1);
    EXPECT_TRUE(OpenRequestParser::encodePart(paths, 1).request.isEmpty());
}

// Limits no test meets: connections stay open until the test closes them.
constexpr SingleInstanceServer::Limits kNoLimits{1h, 1h};

// Holds the runtime folder that every instance in a test shares; the later starts reach the
// primary only through it.
class SingleInstanceStart : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A later start, on a thread of its own.
    std::future<SingleInstance::Role> startAnotherInTheBackground(
        const QStringList& paths, int waitMs = 10000, QStringList* notHandedOff = nullptr) {
        // paths and waitMs are copied into the lambda; notHandedOff is written on the background
        // thread, so the caller may read it only once the future is ready.
        return std::async(std::launch::async, [this, paths, waitMs, notHandedOff] {
            SingleInstance later(folder.path());
            const SingleInstance::Role role = later.start(paths, waitMs);
            if (notHandedOff) *notHandedOff = later.pathsNotHandedOff();
            return role;
        });
    }

    // A later start while this thread's event loop runs.
    SingleInstance::Role startAnother(const QStringList& paths, int waitMs = 10000,
                                      QStringList* notHandedOff = nullptr) {
        std::future<SingleInstance::Role> role =
            startAnotherInTheBackground(paths, waitMs, notHandedOff);
        // wait_for with zero time polls without blocking, so this thread's events keep running
        // until the later start has decided.
        processEventsUntil(
            [&] { return role.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return role.get();
    }

    QTemporaryDir folder;
};

// A listening socket in place of the primary's, which the test serves itself.
class StandInListener {
public:
    // Unlinks whatever is at the primary's socket path and binds a fresh listener there, so new
    // connections reach this object while the primary keeps its lock; a failed bind or listen
    // leaves it not listening.
    explicit StandInListener(const QString& socketPath)
        : m_descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        ::unlink(QFile::encodeName(socketPath).constData());
        if (!LocalSocketAddress::bind(m_descriptor, socketPath) ||
            ::listen(m_descriptor, 64) != 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }
    ~StandInListener() {
        if (m_descriptor >= 0) ::close(m_descriptor);
    }
    StandInListener(const StandInListener&) = delete;
    StandInListener& operator=(const StandInListener&) = delete;

    bool isListening() const { return m_descriptor >= 0; }
    // The next connection, or -1 once stop() was called.
    int accept() const { return ::accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC); }
    // Shutting the listening socket down makes a blocked accept return -1, which is how the thread
    // serving it is told to end.
    void stop() const { ::shutdown(m_descriptor, SHUT_RDWR); }

private:
    int m_descriptor;
};

TEST_F(SingleInstanceStart, ALaterStartHandsItsPathsToTheFirst) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    // Only the user may connect.
    struct stat status = {};
    // lstat does not follow a link, so the check sees the socket file itself: a socket, readable
    // and writable by its owner only.
    ASSERT_EQ(::lstat(QFile::encodeName(first.socketPath()).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const QStringList paths = {QStringLiteral("/a/One.quillonproj"),
                               QStringLiteral("/b/Two.quillonproj")};
    // startAnother keeps this thread's events running, so the primary can emit openRequested with
    // the paths in their order.
    EXPECT_EQ(startAnother(paths), SingleInstance::Role::HandedOff);
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0][0].toStringList(), paths);

    // A start without paths asks for a new project.
    EXPECT_EQ(startAnother({}), SingleInstance::Role::HandedOff);
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 2; }));
    // The empty list is delivered as an empty list, not dropped.
    EXPECT_TRUE(opened[1][0].toStringList().isEmpty());
}

TEST_F(SingleInstanceStart, AStartWithMorePathsThanOneRequestCarriesHandsThemAllOff) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    // 2500 paths exceed what one request carries (1024 in the ByCount case), so this handoff needs
    // several parts, each of which may arrive as its own openRequested.
    const QStringList paths = manyPaths(2500, 300);
    QStringList notHandedOff;
    ASSERT_EQ(startAnother(paths, 10000, &notHandedOff), SingleInstance::Role::HandedOff);
    EXPECT_TRUE(notHandedOff.isEmpty());
    QStringList received;
    ASSERT_TRUE(processEventsUntil([&] {
        // Drains the spy as it goes, concatenating lists in arrival order, so the result equals
        // paths only if the parts arrive in order.
        for (; !opened.isEmpty(); opened.removeFirst()) received += opened[0][0].toStringList();
        return received.size() >= paths.size();
    }));
    EXPECT_EQ(received, paths);
}

// The primary answers the first part and then ends: the start opens the rest as the primary.
TEST_F(SingleInstanceStart, APrimaryThatStopsAnsweringPartWayLeavesTheRestToTheStart) {
    // Held through a pointer so it can be destroyed in the middle of the test, releasing the lock
    // for the later start.
    auto holder = std::make_unique<SingleInstance>(folder.path());
    ASSERT_EQ(holder->start({}), SingleInstance::Role::Primary);
    const StandInListener listener(holder->socketPath());
    ASSERT_TRUE(listener.isListening());
    std::promise<QStringList> firstPart;
    std::promise<void> secondPartRefused;
    // Serves the socket by hand: the first connection is read to a whole request and answered
    // "OK\n", the second is closed unanswered, which refuses the next part, and any later one is
    // closed at once.
    std::thread standIn([&] {
        for (int connection = 0;; ++connection) {
            const int descriptor = listener.accept();
            if (descriptor < 0) return;
            if (connection == 0) {
                OpenRequestParser parser;
                char buffer[64 * 1024];
                while (parser.state() == State::Incomplete) {
                    const ssize_t size = ::recv(descriptor, buffer, sizeof(buffer), 0);
                    // Stops on the peer's close or an error rather than looping forever.
                    if (size <= 0) break;
                    parser.feed(QByteArrayView(buffer, size));
                }
                ::send(descriptor, "OK\n", 3, MSG_NOSIGNAL);
                firstPart.set_value(parser.paths());
            } else if (connection == 1) {
                secondPartRefused.set_value();
            }
            ::close(descriptor);
        }
    });

    // The first part carries kMaximumPaths of the 1100 paths; the refused second part leaves the
    // rest to the start.
    const QStringList paths = manyPaths(1100, 40);
    QStringList notHandedOff;
    std::future<SingleInstance::Role> role =
        startAnotherInTheBackground(paths, 10000, &notHandedOff);
    // The lock is released only after the second part was refused, so the first part has already
    // been handed off; only then can the start become the primary.
    secondPartRefused.get_future().wait();
    holder.reset();
    const SingleInstance::Role decided = role.get();
    // Stopping the listener ends the serving thread's accept loop; it must come before join, or
    // join would wait for a connection that never comes.
    listener.stop();
    standIn.join();

    EXPECT_EQ(decided, SingleInstance::Role::Primary);
    const QStringList handedOff = firstPart.get_future().get();
    EXPECT_EQ(handedOff, paths.mid(0, OpenRequestParser::kMaximumPaths));
    // pathsNotHandedOff holds exactly the paths after the answered part.
    EXPECT_EQ(notHandedOff, paths.mid(OpenRequestParser::kMaximumPaths));
}

TEST_F(SingleInstanceStart, GarbageOnTheSocketOpensNothingAndTheNextRequestStillWorks) {
    SingleInstance first(folder.path());
    // Whatever is closed is closed for what it sent, not for the time it took.
    first.setRequestLimits(kNoLimits);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    // Each input breaks a different rule: another protocol, an impossible count, a relative path,
    // and 3 MiB, more than a request may hold.
    for (const QByteArray& garbage :
         {QByteArrayLiteral("GET / HTTP/1.1\r\n\r\n"), header() + number(0xffffffffu),
          onePath("relative.quillonproj"), QByteArray(3 * 1024 * 1024, '\xff')}) {
        RawSocketClient hostile(first.socketPath());
        ASSERT_TRUE(hostile.isConnected());
        // The send's result is not checked; only the server's reaction matters here.
        hostile.send(garbage);
        // An empty array, not nullopt, means the server closed within the minute without writing a
        // byte.
        EXPECT_EQ(hostile.readUntilClosed(60000), QByteArray());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 0);

    // The same server still hands off afterwards, so the refusals did not stop it serving.
    EXPECT_EQ(startAnother({QStringLiteral("/a/One.quillonproj")}),
              SingleInstance::Role::HandedOff);
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
}

TEST_F(SingleInstanceStart, ASocketLeftByAPrimaryThatIsGoneIsReplaced) {
    QString socket;
    {
        // Used only to learn the socket path for this folder; it is destroyed before the file is
        // written.
        SingleInstance gone(folder.path());
        socket = gone.socketPath();
    }
    // What a killed primary leaves: the socket's file, and no lock.
    QFile stale(socket);
    // An ordinary empty file now occupies the socket's path.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance next(folder.path());
    // With no lock held, the start must replace the file with a working socket within its 2 s
    // wait, which the handoff below proves.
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
    // stuck keeps the lock while this listener takes over its socket path and never accepts, so
    // connections wait in the backlog unanswered.
    const StandInListener silent(stuck.socketPath());
    ASSERT_TRUE(silent.isListening());
    SingleInstance later(folder.path());
    const QStringList paths = {QStringLiteral("/a/One.quillonproj")};
    // After the 1500 ms wait the start goes on Alone, and every path it had counts as not handed
    // off.
    EXPECT_EQ(later.start(paths, 1500), SingleInstance::Role::Alone);
    EXPECT_EQ(later.pathsNotHandedOff(), paths);
}

TEST_F(SingleInstanceStart, OfStartsAtOnceExactlyOneBecomesThePrimary) {
    constexpr int kStarts = 6;
    // Each thread waits at the latch after deciding, so no instance is destroyed until all six
    // have a role.
    std::latch decided(kStarts);
    std::vector<std::future<SingleInstance::Role>> roles;
    for (int i = 0; i < kStarts; ++i) {
        // [&] shares folder and decided with every thread; all the futures are read before they go
        // out of scope.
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
    // Counts the Primary results; get also rethrows anything a thread threw.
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
    // get blocks this thread, so its events do not run while the start waits; HandedOff still
    // comes back, so the answer does not depend on this thread's event loop, while no signal is
    // seen yet.
    EXPECT_EQ(startAnotherInTheBackground(paths).get(), SingleInstance::Role::HandedOff);
    EXPECT_EQ(opened.size(), 0);

    // openRequested is delivered only once events run here.
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0][0].toStringList(), paths);
}

// The idle limit counts from the last byte: a sender that keeps sending is read to the end.
TEST_F(SingleInstanceStart, ATrickledRequestIsAnsweredAndOpenedOnce) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    const QStringList paths = {QStringLiteral("/a/One.quillonproj")};
    const QByteArray request = OpenRequestParser::encode(paths);
    // The last 10 bytes go 300 ms apart, 3 s in all, and the request is whole only with the final
    // byte.
    constexpr int kTrickled = 10;
    RawSocketClient client(first.socketPath());
    ASSERT_TRUE(client.isConnected());
    ASSERT_TRUE(client.send(request.chopped(kTrickled)));
    // The sender's pace, three times the idle limit in all.
    for (const char byte : request.last(kTrickled)) {
        QThread::msleep(300);
        ASSERT_TRUE(client.send(QByteArrayView(&byte, 1)));
    }
    // The server answers "OK\n" and then closes, which readUntilClosed returns as one array.
    EXPECT_EQ(client.readUntilClosed(60000), QByteArrayLiteral("OK\n"));

    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0][0].toStringList(), paths);
    // One more pass of events checks that the request was not opened twice.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(SingleInstanceStart, ARequestThatNeverEndsIsClosedThoughBytesKeepComing) {
    SingleInstance first(folder.path());
    // Only the second limit is short here, 200 ms against an hour; with a byte every 10 ms the
    // idle limit never runs out, so only the second can close the connection.
    first.setRequestLimits({1h, 200ms});
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);

    RawSocketClient client(first.socketPath());
    ASSERT_TRUE(client.isConnected());
    // Announces a path of kMaximumPathBytes and sends only its first byte, so the request cannot
    // be whole before thousands more bytes.
    ASSERT_TRUE(
        client.send(header() + number(1) + number(OpenRequestParser::kMaximumPathBytes) + "/"));
    // A byte every 10 ms until the server has closed the connection, well before the path it
    // announced is whole.
    bool closed = false;
    for (int i = 0; i < 3000 && !closed; ++i) {
        // readUntilClosed(10) waits at most 10 ms, which sets the pace, and has a value only once
        // the server has closed; a failed send also counts as closed; the loop gives up after 3000
        // rounds, at least 30 s.
        closed = !client.send("a") || client.readUntilClosed(10).has_value();
    }
    EXPECT_TRUE(closed);
}

TEST_F(SingleInstanceStart, IdleConnectionsBeyondTheLimitHoldAStartUpOnlyBriefly) {
    SingleInstance first(folder.path());
    first.setRequestLimits({100ms, 1h});
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    std::vector<std::unique_ptr<RawSocketClient>> idle;
    // Four more idle connections than the server has places; the later start is served only after
    // idle ones are closed at their 100 ms limit.
    for (int i = 0; i < SingleInstanceServer::kMaximumConnections + 4; ++i) {
        idle.push_back(std::make_unique<RawSocketClient>(first.socketPath()));
        ASSERT_TRUE(idle.back()->isConnected());
    }
    ASSERT_EQ(startAnother({QStringLiteral("/a/One.quillonproj")}),
              SingleInstance::Role::HandedOff);
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
    // Each idle client sees the server close without a byte.
    for (const auto& client : idle) EXPECT_EQ(client->readUntilClosed(60000), QByteArray());
}

TEST_F(SingleInstanceStart, ASenderGoneBeforeItsAnswerIsNotServed) {
    SingleInstance first(folder.path());
    first.setRequestLimits(kNoLimits);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    // With every place taken by idle connections, the sender's request waits unread in the
    // socket's queue while the sender goes, as a start killed or tired of waiting does.
    std::vector<std::unique_ptr<RawSocketClient>> idle;
    // With no limits, these connections hold every place for the whole test.
    for (int i = 0; i < SingleInstanceServer::kMaximumConnections; ++i) {
        idle.push_back(std::make_unique<RawSocketClient>(first.socketPath()));
        ASSERT_TRUE(idle.back()->isConnected());
    }
    RawSocketClient gone(first.socketPath());
    ASSERT_TRUE(gone.isConnected());
    ASSERT_TRUE(gone.send(OpenRequestParser::encode({QStringLiteral("/a/Gone.quillonproj")})));
    // Closed before any answer, leaving its request queued unread.
    gone.close();
    // None of the idle connections has been answered or closed, so the server is still full and
    // has not yet read the gone client's request.
    for (const auto& client : idle) ASSERT_TRUE(client->isOpenAtTheOtherEnd());
    // Closing them frees places, so the server reaches the gone client's connection before the
    // next start's.
    idle.clear();

    // Its request is read before the next start's, which is served.
    const QStringList paths = {QStringLiteral("/a/Here.quillonproj")};
    ASSERT_EQ(startAnother(paths), SingleInstance::Role::HandedOff);
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
    QCoreApplication::processEvents();
    // Exactly one open, with the Here path: the gone client's request was read but not opened.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toStringList(), paths);
}

TEST_F(SingleInstanceStart, StoppingNeverLosesAStartThatWasAnswered) {
    SingleInstance first(folder.path());
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);

    const QStringList paths = {QStringLiteral("/a/One.quillonproj")};
    // get returns only after the answer, so the request is answered but not yet delivered here;
    // stopAnswering reports false while such a request waits.
    ASSERT_EQ(startAnotherInTheBackground(paths).get(), SingleInstance::Role::HandedOff);
    // Answered, not yet opened: the application keeps running for it.
    EXPECT_FALSE(first.stopAnswering());
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0][0].toStringList(), paths);

    // true once nothing is pending, and the socket file is then removed.
    EXPECT_TRUE(first.stopAnswering());
    EXPECT_FALSE(QFileInfo::exists(first.socketPath()));
    // The lock is still held, so a later start finds nobody to answer and goes on alone.
    SingleInstance later(folder.path());
    // first still holds the lock, so with no socket the later start waits 500 ms and goes on
    // Alone.
    EXPECT_EQ(later.start(paths, 500), SingleInstance::Role::Alone);
    QCoreApplication::processEvents();
    // The later start's path never reaches first.
    EXPECT_EQ(opened.size(), 1);
}

// A socket's address holds at most 107 bytes of path: both ends reach one at any length.
class SocketPathLength : public ::testing::TestWithParam<int> {};

TEST_P(SocketPathLength, ALaterStartHandsOff) {
    // Short enough for the shortest case, whatever the temporary folder.
    QTemporaryDir base(QStringLiteral("/tmp/quillon-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    // The bytes SingleInstance appends to its folder to form the socket path; a temporary instance
    // is made just to measure them, inside a /tmp base kept short enough for the 106-byte case.
    const qsizetype nameSize = SingleInstance(base.path()).socketPath().size() - base.path().size();
    // Folders of at most 200 characters, none left with a single byte to fill.
    QString runtime = base.path();
    // Adds folders until the socket path reaches GetParam() characters; all ASCII, so characters
    // equal bytes.
    for (qsizetype missing = GetParam() - nameSize - runtime.size(); missing > 0;
         missing = GetParam() - nameSize - runtime.size()) {
        // Each folder adds a slash plus its characters. Up to 201 missing, one folder fills it
        // exactly; 202 takes 199 so that 2 remain, since 200 would leave 1, a slash with no name;
        // beyond that, 200. E.g. 403 missing: 200 (leaves 202), 199 (leaves 2), then 1.
        const qsizetype characters = missing <= 201 ? missing - 1 : missing == 202 ? 199 : 200;
        ASSERT_GE(characters, 1);
        runtime += QLatin1Char('/') + QString(characters, u'r');
    }
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    SingleInstance first(runtime);
    // Confirms the folders gave exactly the byte length under test.
    ASSERT_EQ(QFile::encodeName(first.socketPath()).size(), GetParam());
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy opened(&first, &SingleInstance::openRequested);
    const QStringList paths = {QStringLiteral("/a/One.quillonproj")};
    // The fixture's helper is not used because this test's folder is runtime, not folder.
    std::future<SingleInstance::Role> role = std::async(std::launch::async, [&] {
        SingleInstance later(runtime);
        return later.start(paths);
    });
    ASSERT_TRUE(processEventsUntil(
        [&] { return role.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(role.get(), SingleInstance::Role::HandedOff);
    ASSERT_TRUE(processEventsUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0][0].toStringList(), paths);
}

// 106 and 107 bytes fit a socket address while 108 and 600 do not, so those two pass only if both
// ends reach a path longer than the address holds.
INSTANTIATE_TEST_SUITE_P(Paths, SocketPathLength, ::testing::Values(106, 107, 108, 600),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

}  // namespace
}  // namespace quillon
