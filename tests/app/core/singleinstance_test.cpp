#include "app/core/singleinstance.h"

#include "fakewindowservices.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <future>
#include <latch>

namespace quillon {
namespace {

using testing::processEventsUntil;
using State = SingleInstance::Decoded::State;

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
    EXPECT_EQ(SingleInstance::decodeRequest(GetParam().bytes).state, GetParam().state);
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
        DecodeCase{"TooManyPaths", header() + number(SingleInstance::kMaximumPaths + 1),
                   State::Invalid},
        DecodeCase{"PathTooLong",
                   header() + number(1) + number(SingleInstance::kMaximumPathBytes + 1),
                   State::Invalid},
        DecodeCase{"HugeCount", header() + number(0xffffffffu), State::Invalid},
        DecodeCase{"BytesAfterTheEnd", onePath("/a") + "x", State::Invalid},
        DecodeCase{"TooLarge", header() + QByteArray(SingleInstance::kMaximumRequestBytes, 'x'),
                   State::Invalid}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleInstanceRequest, RoundTripsPathsAndRefusesWhatCannotBeSent) {
    const QStringList paths = {QStringLiteral("/home/u/My \u00e9 Mosaic.quillonproj"),
                               QStringLiteral("/tmp/a\nb")};
    const SingleInstance::Decoded decoded =
        SingleInstance::decodeRequest(SingleInstance::encodeRequest(paths));
    EXPECT_EQ(decoded.state, State::Complete);
    EXPECT_EQ(decoded.paths, paths);
    EXPECT_TRUE(SingleInstance::encodeRequest({QString(70000, QLatin1Char('a'))}).isEmpty());
}

class SingleInstanceStart : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A later start, on a thread of its own, while this thread's event loop serves the primary.
    SingleInstance::Role startAnother(const QStringList& paths, int waitMs = 10000) {
        std::future<SingleInstance::Role> role = std::async(std::launch::async, [&] {
            SingleInstance later(folder.path());
            return later.start(paths, waitMs);
        });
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
    // The lock held, nobody reading the socket: a primary that hangs.
    SingleInstance stuck(folder.path());
    ASSERT_EQ(stuck.start({}), SingleInstance::Role::Primary);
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
            // Nobody serves the socket here, so the others end alone.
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

}  // namespace
}  // namespace quillon
