/*
 * Sends the newsletter sign-up as one form post. joinList checks the address and the endpoint,
 * then builds the form, its body and the request, and posts them through a network manager made on
 * first use. replyFinished turns the reply into a Status through answerStatus, records a success
 * in the settings and emits finished. m_reply is the one post on its way; abort clears it and cuts
 * the reply off before it can report.
 */
#include "app/core/newslettersignup.h"

#include "app/core/utilityfunctions.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSettings>

namespace quillon {

namespace {

QString failureTitle() { return NewsletterSignUp::tr("Couldn't join the newsletter"); }

}  // namespace

QUrl NewsletterSignUp::defaultEndpoint() {
    return QUrl(QStringLiteral("https://lists.quillon.app/subscribe/post"));
}

// An empty environment variable or settings value counts as unset and falls through to the next
// source.
QUrl NewsletterSignUp::endpoint(const QSettings& settings) {
    const QByteArray fromEnvironment = qgetenv(EndpointEnvironmentVariable);
    if (!fromEnvironment.isEmpty()) return QUrl(QString::fromUtf8(fromEnvironment));
    const QString fromSettings = settings.value(QLatin1StringView(EndpointSettingsKey)).toString();
    if (!fromSettings.isEmpty()) return QUrl(fromSettings);
    return defaultEndpoint();
}

bool NewsletterSignUp::isAcceptableEndpoint(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1StringView("https")) return true;
    if (scheme != QLatin1StringView("http")) return false;
    if (url.host().compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0) return true;
    return QHostAddress(url.host()).isLoopback();
}

NewsletterSignUp::Form NewsletterSignUp::signUpForm(const QString& name, const QString& email,
                                                    const QDate& today) {
    // The pairs keep this order in the body; today is written as year, month and day joined by
    // hyphens.
    return {
        {QStringLiteral("u"), QString::fromLatin1(AccountIdentifier)},
        {QStringLiteral("id"), QString::fromLatin1(ListIdentifier)},
        {QStringLiteral("MERGE0"), email},
        {QStringLiteral("MERGE1"), name},
        {QStringLiteral("MERGE2"), QStringLiteral("Paid")},
        {QStringLiteral("MERGE3"), today.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("MERGE4"), QStringLiteral("2001-01-01")},
        {QStringLiteral("MERGE5"), UtilityFunctions::currentVersionForMailingList()},
        {QStringLiteral("MERGE6"), UtilityFunctions::currentIdentifierForMailingList()},
        {QStringLiteral("MERGE7"), QStringLiteral("Online")},
        {QStringLiteral("group[10309][1]"), QStringLiteral("1")},
    };
}

QByteArray NewsletterSignUp::signUpBody(const Form& form) {
    return UtilityFunctions::NSStringFromQueryParameters(form).toUtf8();
}

QNetworkRequest NewsletterSignUp::signUpRequest(const QUrl& endpoint, const QByteArray& body) {
    QNetworkRequest request(endpoint);
    // The length is the body's size in bytes, the same bytes that joinList posts.
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setTransferTimeout(TransferTimeoutMilliseconds);
    return request;
}

Status NewsletterSignUp::answerStatus(QNetworkReply::NetworkError error, int httpStatus,
                                      const QString& errorString) {
    // A server that answered decides by its status, whatever Qt made of it; without an answer
    // the network error says why.
    if (httpStatus >= 200 && httpStatus <= 299) return {};
    // A 404 or a 500 gives the HTTP message with its number.
    if (httpStatus > 0) {
        return Error{failureTitle(),
                     tr("The mailing list answered with an error (HTTP status %1). Please try "
                        "again later.")
                         .arg(httpStatus)};
    }
    // Without any status, a network error gives Qt's own text for it; no error and no status gives
    // "no answer came".
    const QString reason = error == QNetworkReply::NoError ? tr("no answer came") : errorString;
    return Error{failureTitle(), tr("The sign-up could not be sent: %1. Please check your "
                                    "internet connection and try again.")
                                     .arg(reason)};
}

NewsletterSignUp::NewsletterSignUp(QObject* parent) : QObject(parent) {}

NewsletterSignUp::~NewsletterSignUp() { abort(); }

Status NewsletterSignUp::joinList(const QString& name, const QString& email, const QUrl& endpoint,
                                  const QDate& today) {
    // The checks run in this order, and each refusal returns before anything is sent.
    if (isSending()) {
        return Error{failureTitle(), tr("A sign-up is already on its way.")};
    }
    if (email.isEmpty() || !UtilityFunctions::NSStringIsValidEmail(email)) {
        return Error{failureTitle(), tr("Please enter a valid e-mail address.")};
    }
    if (!isAcceptableEndpoint(endpoint)) {
        return Error{failureTitle(),
                     tr("The newsletter address \"%1\" is not a secure (https) address.")
                         .arg(endpoint.toString())};
    }
    // The manager is made on the first accepted post and is a child of this object.
    if (m_network == nullptr) m_network = new QNetworkAccessManager(this);
    const QByteArray body = signUpBody(signUpForm(name, email, today));
    QNetworkReply* reply = m_network->post(signUpRequest(endpoint, body), body);
    m_reply = reply;
    // The reply is captured so that replyFinished can tell it apart from m_reply.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
    return {};
}

void NewsletterSignUp::abort() {
    if (m_reply.isNull()) return;
    QNetworkReply* reply = m_reply;
    // m_reply is cleared and the reply disconnected first, because QNetworkReply::abort emits
    // finished, which must not reach replyFinished.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void NewsletterSignUp::replyFinished(QNetworkReply* reply) {
    // Every finished reply is freed, even one that is no longer m_reply.
    reply->deleteLater();
    if (reply != m_reply) return;
    m_reply = nullptr;
    // The attribute is invalid when no HTTP answer came, and it then counts as 0.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const Status outcome =
        answerStatus(reply->error(), status.isValid() ? status.toInt() : 0, reply->errorString());
    if (outcome.ok()) {
        // The flag goes into the application's default settings.
        QSettings settings;
        settings.setValue(QLatin1StringView(HasSubscribedKey), true);
    }
    emit finished(outcome);
}

}  // namespace quillon
