/*
 * Drives the newsletter sign-up window against a local FormServer whose URL reaches
 * NewsletterSignUp through an environment variable. The fixture's open sets that variable and
 * makes a fresh shown window, and type and join act as a user would. The tests check several
 * paths: a bad address is refused locally, success shows thanks, stores the subscribed flag and
 * accepts the dialog, and HTTP or network failures keep the typed input. They also cover the
 * don't-show box appearing once the show count is 3, and closing mid-send dropping the post.
 */
#include "app/ui/pvsubscribetonlwindowcontroller.h"

#include "core/formserver.h"
#include "core/isolatedsettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillon {
namespace {

class NewsletterWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        isolateSettings();
        TearDown();
    }
    void TearDown() override {
        // The variable is unset too, so no later test posts to a server from this one.
        qunsetenv(NewsletterSignUp::EndpointEnvironmentVariable);
        QSettings settings;
        for (const char* key :
             {NewsletterSignUp::HasSubscribedKey, PVSubscribeToNlWindowController::ShowCountKey,
              PVSubscribeToNlWindowController::DontShowKey}) {
            settings.remove(QLatin1StringView(key));
        }
    }

    // The window, shown, posting to the server.
    void open(const FormServer& server) {
        qputenv(NewsletterSignUp::EndpointEnvironmentVariable, server.url().toEncoded());
        // Replacing the pointer destroys any window from an earlier open, as the second open in
        // TurnOffBoxFromTheThirdShowing relies on.
        window = std::make_unique<PVSubscribeToNlWindowController>();
        window->show();
    }

    template <class T>
    T* child(const char* name) {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // keyClicks sends one key event per character, so the fields react as to real typing.
    void type(const QString& name, const QString& email) {
        QTest::keyClicks(child<QLineEdit>("nameTextField"), name);
        QTest::keyClicks(child<QLineEdit>("emailTextField"), email);
    }

    void join() { QTest::mouseClick(child<QPushButton>("joinListButton"), Qt::LeftButton); }

    bool hasSubscribed() {
        return QSettings().value(QLatin1StringView(NewsletterSignUp::HasSubscribedKey)).toBool();
    }

    std::unique_ptr<PVSubscribeToNlWindowController> window;
};

TEST_F(NewsletterWindowTest, InvalidAddressShowsTheErrorAndSendsNothing) {
    // The argument is the status the server replies with; the 500 case below expects that number
    // in the error text.
    FormServer server(200);
    open(server);
    EXPECT_FALSE(child<QLabel>("emailErrorTextField")->isVisible());
    // A one-letter top-level domain is rejected before sending, so isSending stays false.
    type(QStringLiteral("Ann"), QStringLiteral("ann@example.c"));
    join();
    EXPECT_TRUE(child<QLabel>("emailErrorTextField")->isVisible());
    EXPECT_FALSE(window->isSending());
    // Gives a wrongly sent request 100 ms to reach the server before asserting there was none.
    QTest::qWait(100);
    EXPECT_TRUE(server.requests.empty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(hasSubscribed());
}

TEST_F(NewsletterWindowTest, SuccessThanksAndCloses) {
    FormServer server(200);
    open(server);
    type(QStringLiteral("Ann Lee"), QStringLiteral("ann@example.org"));
    join();
    EXPECT_TRUE(window->isSending());
    // The join button stays disabled while a post is in flight.
    EXPECT_FALSE(child<QPushButton>("joinListButton")->isEnabled());
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return child<QLabel>("thanksTextField1")->isVisible(); }, 10000));
    EXPECT_TRUE(child<QLabel>("thanksTextField2")->isVisible());
    EXPECT_FALSE(child<QLabel>("sendErrorTextField")->isVisible());
    EXPECT_TRUE(hasSubscribed());
    ASSERT_EQ(server.requests.size(), 1u);
    // The form is URL-encoded: "@" becomes %40 and the space %20, the email goes in MERGE0 and the
    // name in MERGE1; the surrounding "&" make each a whole field.
    EXPECT_TRUE(server.requests[0].body.contains("&MERGE0=ann%40example.org&MERGE1=Ann%20Lee&"));
    // After thanking, the window closes itself and ends with Accepted.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 10000));
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

TEST_F(NewsletterWindowTest, FailuresSayWhatWentWrongAndKeepWhatWasTyped) {
    FormServer server(500);
    open(server);
    type(QStringLiteral("Ann"), QStringLiteral("ann@example.org"));
    join();
    QLabel* error = child<QLabel>("sendErrorTextField");
    ASSERT_TRUE(QTest::qWaitFor([error] { return error->isVisible(); }, 10000));
    EXPECT_TRUE(error->text().contains(QStringLiteral("500"))) << error->text().toStdString();
    // The error shows in red through the label's palette.
    EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(Qt::red));
    // Typed text and enabled controls are kept so the user can correct and join again.
    EXPECT_EQ(child<QLineEdit>("nameTextField")->text(), QStringLiteral("Ann"));
    EXPECT_EQ(child<QLineEdit>("emailTextField")->text(), QStringLiteral("ann@example.org"));
    EXPECT_TRUE(child<QLineEdit>("emailTextField")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("joinListButton")->isEnabled());
    EXPECT_FALSE(child<QLabel>("thanksTextField1")->isVisible());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(hasSubscribed());

    // Nothing listens on a port that was just free: the same, with the network's reason.
    quint16 port = 0;
    {
        // The server lives only inside this block, so the port it got is free again when it is
        // destroyed and a connection to it is refused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    qputenv(NewsletterSignUp::EndpointEnvironmentVariable,
            QByteArray("http://127.0.0.1:") + QByteArray::number(port) + "/subscribe/post");
    join();
    // The wait is on isSending because the error label is already visible from the 500 failure; 20
    // s allows for a slow network error.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isSending(); }, 20000));
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains(QStringLiteral("could not be sent")))
        << error->text().toStdString();
    EXPECT_FALSE(hasSubscribed());
}

TEST_F(NewsletterWindowTest, TurnOffBoxFromTheThirdShowing) {
    FormServer server(200);
    open(server);
    EXPECT_FALSE(child<QCheckBox>("dontShowAgainButton")->isVisible());

    // With the stored count at 3, the next window shows the box that the first one hid.
    QSettings().setValue(QLatin1StringView(PVSubscribeToNlWindowController::ShowCountKey), 3);
    open(server);
    QCheckBox* box = child<QCheckBox>("dontShowAgainButton");
    ASSERT_TRUE(box->isVisible());
    QTest::mouseClick(box, Qt::LeftButton);
    // The literal key pins the stored name, and the second click writes false rather than removing
    // it.
    EXPECT_TRUE(QSettings().value(QStringLiteral("dontShowNl")).toBool());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(QSettings().value(QStringLiteral("dontShowNl")).toBool());
}

TEST_F(NewsletterWindowTest, ClosingWhileSendingDropsThePost) {
    FormServer server(200);
    open(server);
    // An empty name with a valid address is enough to start sending.
    type(QString(), QStringLiteral("ann@example.org"));
    join();
    ASSERT_TRUE(window->isSending());
    QTest::mouseClick(child<QPushButton>("closeButton"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isSending());
    // 200 ms lets a late reply arrive; neither the flag nor the thanks label may appear.
    QTest::qWait(200);
    EXPECT_FALSE(hasSubscribed());
    EXPECT_FALSE(child<QLabel>("thanksTextField1")->isVisible());
}

}  // namespace
}  // namespace quillon
