/*
 * Tests for NewsletterSignUp. It validates a name, an email address and an endpoint, posts a form
 * to that endpoint, emits finished with a Status, and records success in a settings key. A local
 * FormServer stands in for the list service, so the tests can check the exact request and choose
 * the status it answers with. Settings are isolated for the process, and the subscribed key is
 * cleared around each fixture test. Static helpers decide the endpoint (environment, then
 * settings, then default), whether an endpoint is acceptable, and which network outcomes count as
 * success.
 */
#include "app/core/newslettersignup.h"

#include "core/formserver.h"
#include "core/isolatedsettings.h"

#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillon {
namespace {

class NewsletterSignUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the first QSettings of the process.
        isolateSettings();
        // Clears the key on entry as well, so a test starts clean whatever an earlier test or run
        // left behind.
        TearDown();
    }
    void TearDown() override {
        QSettings().remove(QLatin1StringView(NewsletterSignUp::HasSubscribedKey));
    }

    static bool hasSubscribed() {
        return QSettings().value(QLatin1StringView(NewsletterSignUp::HasSubscribedKey)).toBool();
    }

    // Posts and waits for the answer.
    static std::optional<Status> post(NewsletterSignUp& signUp, const QString& name,
                                      const QString& email, const QUrl& endpoint) {
        std::optional<Status> outcome;
        // Connected before joinList, so a finished signal is caught whenever it is emitted.
        QObject::connect(&signUp, &NewsletterSignUp::finished,
                         [&outcome](const Status& s) { outcome = s; });
        // A fixed date makes the form's date field predictable: it appears as 2024-03-09 in the
        // expected body.
        const Status started = signUp.joinList(name, email, endpoint, QDate(2024, 3, 9));
        // A refused join returns its error at once, without emitting finished, so there is nothing
        // to wait for.
        if (!started) return started;
        EXPECT_TRUE(signUp.isSending());
        // qWaitFor runs the event loop for up to 20 seconds, which lets the server read and
        // answer.
        EXPECT_TRUE(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 20000));
        EXPECT_FALSE(signUp.isSending());
        return outcome;
    }
};

TEST_F(NewsletterSignUpTest, PostsTheExactFormAndSucceedsOn200) {
    FormServer server(200);
    NewsletterSignUp signUp;
    const std::optional<Status> outcome = post(
        signUp, QStringLiteral("Zoë & Co"), QStringLiteral("ann+news@example.org"), server.url());
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->ok());
    ASSERT_EQ(server.requests.size(), 1u);
    const FormServer::Request& request = server.requests[0];
    EXPECT_EQ(request.requestLine, QByteArray("POST /subscribe/post HTTP/1.1"));
    const QByteArray expectedBody =
        "u=5f3c9a1e7b2d4086c1e9a7f30&id=a3d91c07e5&MERGE0=ann%2Bnews%40example.org&"
        "MERGE1=Zo%C3%AB%20%26%20Co&MERGE2=Paid&MERGE3=2024-03-09&MERGE4=2001-01-01&"
        "MERGE5=1.2.3&MERGE6=com.corvane.quillon&MERGE7=Online&group%5B10309%5D%5B1%5D=1";
    EXPECT_EQ(request.body, expectedBody);
    // The declared length must match the body exactly, or FormServer would wait for more bytes or
    // cut the body short.
    EXPECT_EQ(request.headers.value("content-length"), QByteArray::number(expectedBody.size()));
    EXPECT_EQ(request.headers.value("content-type"),
              QByteArray("application/x-www-form-urlencoded"));
    // Only a successful post sets the subscribed key.
    EXPECT_TRUE(hasSubscribed());
}

TEST_F(NewsletterSignUpTest, ServerErrorAndRefusedConnectionAreReported) {
    {
        FormServer server(500);
        NewsletterSignUp signUp;
        const std::optional<Status> outcome =
            post(signUp, QString(), QStringLiteral("ann@example.org"), server.url());
        ASSERT_TRUE(outcome);
        ASSERT_FALSE(outcome->ok());
        EXPECT_EQ(server.requests.size(), 1u);
        // The server's status code appears in the error message.
        EXPECT_TRUE(outcome->error().message.contains(QStringLiteral("HTTP status 500")))
            << outcome->error().message.toStdString();
    }
    {
        // A port that was just free again: nothing listens there.
        QTcpServer closed;
        // The port is bound and then freed, so connecting to it is expected to be refused.
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        NewsletterSignUp signUp;
        const std::optional<Status> outcome =
            post(signUp, QStringLiteral("Ann"), QStringLiteral("ann@example.org"),
                 QUrl(QStringLiteral("http://127.0.0.1:%1/subscribe/post").arg(port)));
        ASSERT_TRUE(outcome);
        ASSERT_FALSE(outcome->ok());
        EXPECT_TRUE(outcome->error().message.contains(QStringLiteral("could not be sent")))
            << outcome->error().message.toStdString();
    }
    // Neither failure sets the subscribed key.
    EXPECT_FALSE(hasSubscribed());
}

TEST_F(NewsletterSignUpTest, RefusesWithoutSendingAnything) {
    FormServer server(200);
    NewsletterSignUp signUp;
    // All of these are refused before anything is sent: empty, no dot after the @, a one-letter
    // last part, a bare @, and a space instead of an @.
    for (const char* email : {"", "ann@example", "ann@example.c", "@", "ann example.org"}) {
        const Status started = signUp.joinList(QStringLiteral("Ann"), QString::fromUtf8(email),
                                               server.url(), QDate(2024, 3, 9));
        EXPECT_FALSE(started.ok()) << email;
        EXPECT_FALSE(signUp.isSending());
    }
    // A person's address never goes out in the clear to another machine.
    EXPECT_FALSE(signUp
                     .joinList(QStringLiteral("Ann"), QStringLiteral("ann@example.org"),
                               QUrl(QStringLiteral("http://lists.example.org/subscribe/post")),
                               QDate(2024, 3, 9))
                     .ok());
    // Gives a wrongly sent request time to reach the server before the count is checked.
    QTest::qWait(100);
    EXPECT_TRUE(server.requests.empty());
    EXPECT_FALSE(hasSubscribed());

    // One post at a time; an aborted one answers nothing.
    bool answered = false;
    // Connected only now, so the refusals above could not have set answered.
    QObject::connect(&signUp, &NewsletterSignUp::finished, [&answered] { answered = true; });
    ASSERT_TRUE(
        signUp
            .joinList(QString(), QStringLiteral("ann@example.org"), server.url(), QDate(2024, 3, 9))
            .ok());
    // A second join while the first is in flight is refused.
    EXPECT_FALSE(
        signUp
            .joinList(QString(), QStringLiteral("ann@example.org"), server.url(), QDate(2024, 3, 9))
            .ok());
    // Aborting clears isSending at once, and afterwards finished is never emitted.
    signUp.abort();
    EXPECT_FALSE(signUp.isSending());
    // Long enough for the loopback server's reply to have arrived had the post gone on.
    QTest::qWait(200);
    EXPECT_FALSE(answered);
}

TEST(NewsletterSignUp, AnswerStatusTable) {
    struct Case {
        QNetworkReply::NetworkError error;
        int status;
        bool ok;
    };
    // Only NoError together with a 2xx status counts as success. A redirect, a status of 0 with no
    // error, and every network error are failures.
    for (const Case& c : std::vector<Case>{
             {QNetworkReply::NoError, 200, true},
             {QNetworkReply::NoError, 204, true},
             {QNetworkReply::NoError, 302, false},
             {QNetworkReply::ContentNotFoundError, 404, false},
             {QNetworkReply::ConnectionRefusedError, 0, false},
             {QNetworkReply::OperationCanceledError, 0, false},
             {QNetworkReply::NoError, 0, false},
         }) {
        EXPECT_EQ(NewsletterSignUp::answerStatus(c.error, c.status, QStringLiteral("why")).ok(),
                  c.ok)
            << c.status;
    }
}

TEST(NewsletterSignUp, EndpointComesFromEnvironmentThenSettingsThenOurs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A private ini file is passed in explicitly, so the lookup order is tested apart from the
    // isolated default settings.
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // Cleared first, so a value set in the shell cannot mask the default.
    qunsetenv(NewsletterSignUp::EndpointEnvironmentVariable);
    EXPECT_EQ(NewsletterSignUp::endpoint(settings), NewsletterSignUp::defaultEndpoint());
    EXPECT_EQ(NewsletterSignUp::defaultEndpoint().scheme(), QStringLiteral("https"));
    EXPECT_TRUE(
        NewsletterSignUp::defaultEndpoint().path().endsWith(QStringLiteral("/subscribe/post")));
    settings.setValue(QLatin1StringView(NewsletterSignUp::EndpointSettingsKey),
                      QStringLiteral("https://staging.example.org/subscribe/post"));
    EXPECT_EQ(NewsletterSignUp::endpoint(settings).host(), QStringLiteral("staging.example.org"));
    // The environment wins over the settings value set above.
    qputenv(NewsletterSignUp::EndpointEnvironmentVariable, "http://127.0.0.1:8080/subscribe/post");
    EXPECT_EQ(NewsletterSignUp::endpoint(settings).port(), 8080);
    // Unset again, so later tests see no override.
    qunsetenv(NewsletterSignUp::EndpointEnvironmentVariable);

    struct Case {
        const char* url;
        bool acceptable;
    };
    for (const Case& c : std::vector<Case>{{"https://lists.example.org/subscribe/post", true},
                                           {"http://127.0.0.1:9/subscribe/post", true},
                                           {"http://localhost/subscribe/post", true},
                                           {"http://[::1]:9/subscribe/post", true},
                                           {"http://lists.example.org/subscribe/post", false},
                                           {"ftp://lists.example.org/subscribe/post", false},
                                           {"file:///tmp/subscribe/post", false},
                                           {"", false}}) {
        EXPECT_EQ(NewsletterSignUp::isAcceptableEndpoint(QUrl(QString::fromUtf8(c.url))),
                  c.acceptable)
            << c.url;
    }
}

}  // namespace
}  // namespace quillon
