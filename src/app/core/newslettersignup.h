#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkRequest;
class QSettings;

namespace quillon {

// The newsletter sign-up without its window: the form the mailing list expects, the request that
// carries it, and what the answer means. One post at a time; the answer arrives on the thread
// that started it, through finished().
class NewsletterSignUp : public QObject {
    Q_OBJECT
public:
    // Our account and list at the mailing service.
    static constexpr const char* AccountIdentifier = "5f3c9a1e7b2d4086c1e9a7f30";
    static constexpr const char* ListIdentifier = "a3d91c07e5";
    // Where the form goes can be changed, for a test server or a staging list: the environment
    // variable first, then the settings key, then our own address.
    static constexpr const char* EndpointEnvironmentVariable = "QUILLON_NEWSLETTER_ENDPOINT";
    static constexpr const char* EndpointSettingsKey = "newsletterEndpoint";
    static constexpr const char* HasSubscribedKey = "hasSubscribedToNl";
    // A post that hears nothing for this long fails.
    static constexpr int TransferTimeoutMilliseconds = 30000;

    using Form = QList<QPair<QString, QString>>;

    static QUrl defaultEndpoint();
    static QUrl endpoint(const QSettings& settings);
    // The form carries a person's address: it goes over HTTPS, or over plain HTTP only to this
    // machine (a test server).
    static bool isAcceptableEndpoint(const QUrl& url);

    static Form signUpForm(const QString& name, const QString& email, const QDate& today);
    static QByteArray signUpBody(const Form& form);
    static QNetworkRequest signUpRequest(const QUrl& endpoint, const QByteArray& body);
    // Success is a 2xx answer; anything else is an error with a message for the user.
    static Status answerStatus(QNetworkReply::NetworkError error, int httpStatus,
                               const QString& errorString);

    explicit NewsletterSignUp(QObject* parent = nullptr);
    ~NewsletterSignUp() override;

    // Starts the post. Refused at once, sending nothing, for an invalid address, an unacceptable
    // endpoint or while another post is on its way; otherwise finished() follows. A success is
    // remembered in the settings under "hasSubscribedToNl".
    Status joinList(const QString& name, const QString& email, const QUrl& endpoint,
                    const QDate& today);
    bool isSending() const { return !m_reply.isNull(); }
    // Drops the post on its way; finished() does not follow.
    void abort();

signals:
    // outcome.ok() on a 2xx answer; otherwise its error says what went wrong.
    void finished(const quillon::Status& outcome);

private:
    void replyFinished(QNetworkReply* reply);

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
};

}  // namespace quillon
