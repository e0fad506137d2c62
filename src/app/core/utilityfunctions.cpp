/*
 * Builds the application's web addresses, per-version settings keys, random values and flattened
 * path lists as static functions, and carries out the menu's web-link slots through the UrlOpener
 * given at construction. Addresses on the application's own site go through ownPage, which adds
 * the campaign query. Share addresses percent-encode their payload into one query value. The
 * static show* functions return whether a handler took the address; the slots forward to them or
 * to m_opener and drop that answer. flattenPaths lists folder contents with QDir, then counts,
 * with a raw directory read, the names QDir cannot represent.
 */
#include "app/core/utilityfunctions.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QUrlQuery>

#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>

namespace quillon {

namespace {

// The base of every address on the application's own site; ownPage and webSiteUrl build on it.
constexpr const char* kWebSite = "https://quillon.app";

// Our own pages carry where the visitor came from.
QUrl ownPage(const QString& path, const QString& campaign, const QString& fragment = {}) {
    // The path is appended with no separator, so callers pass it with a leading "/", as in
    // "/help".
    QUrl url(QString::fromLatin1(kWebSite) + path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("utm_source"), QStringLiteral("quillon-desktop"));
    query.addQueryItem(QStringLiteral("utm_medium"), QStringLiteral("app"));
    query.addQueryItem(QStringLiteral("utm_campaign"), campaign);
    // setQuery keeps the items in the order added; helpPageUrl ends in
    // "?utm_source=quillon-desktop&utm_medium=app&utm_campaign=help".
    url.setQuery(query);
    // With an empty fragment the address carries no "#" at all.
    if (!fragment.isEmpty()) url.setFragment(fragment);
    return url;
}

QString shortVersion() {
    const QString version = QCoreApplication::applicationVersion();
    // Falls back to the build's QUILLON_VERSION when the application sets no version, so the
    // settings keys and the mailing-list version never end in an empty version.
    return version.isEmpty() ? QStringLiteral(QUILLON_VERSION) : version;
}

}  // namespace

// The opener is held by reference, so it must outlive this object.
UtilityFunctions::UtilityFunctions(UrlOpener& opener, QObject* parent)
    : QObject(parent), m_opener(opener) {}

QUrl UtilityFunctions::webSiteUrl() { return QUrl(QString::fromLatin1(kWebSite)); }

QUrl UtilityFunctions::downloadPageUrl() {
    return QUrl(QString::fromLatin1(kWebSite) + QStringLiteral("/download"));
}

QUrl UtilityFunctions::storePageUrl() {
    return QUrl(QStringLiteral("https://flathub.org/apps/app.quillon.Quillon"));
}

QUrl UtilityFunctions::siblingCollageForIPhoneUrl() {
    return ownPage(QStringLiteral("/collage/iphone"), QStringLiteral("sibling-iphone"));
}

QUrl UtilityFunctions::siblingCollageForIPadUrl(int which) {
    // Any value other than 0 picks the second page.
    return ownPage(which == 0 ? QStringLiteral("/collage/ipad") : QStringLiteral("/collage/ipad-hd"),
                   QStringLiteral("sibling-ipad"));
}

QUrl UtilityFunctions::twitterShareUrl(const QString& text) {
    // toPercentEncoding escapes everything but unreserved characters as UTF-8, so "a&b" becomes
    // "a%26b" and stays inside the text parameter.
    return QUrl(QStringLiteral("https://twitter.com/share?text=") +
                QString::fromLatin1(QUrl::toPercentEncoding(text)));
}

QUrl UtilityFunctions::facebookShareUrl(const QUrl& page) {
    return QUrl(QStringLiteral("https://www.facebook.com/share.php?u=") +
                QString::fromLatin1(QUrl::toPercentEncoding(page.toString())));
}

QUrl UtilityFunctions::flickrUploadUrl() {
    return QUrl(QStringLiteral("https://www.flickr.com/photos/upload/"));
}

QUrl UtilityFunctions::supportPageUrl() {
    return ownPage(QStringLiteral("/support"), QStringLiteral("support"));
}

QUrl UtilityFunctions::helpPageUrl() { return ownPage(QStringLiteral("/help"), QStringLiteral("help")); }

QUrl UtilityFunctions::quickStartUrl() {
    return ownPage(QStringLiteral("/help"), QStringLiteral("quick-start"),
                   QStringLiteral("quick-start-video"));
}

QUrl UtilityFunctions::siblingTutorialVideosUrl() {
    return ownPage(QStringLiteral("/collage/tutorials"), QStringLiteral("tutorials"));
}

QUrl UtilityFunctions::newsletterPageUrl() {
    return ownPage(QStringLiteral("/newsletter"), QStringLiteral("newsletter"));
}

QUrl UtilityFunctions::facebookPageUrl() {
    return QUrl(QStringLiteral("https://www.facebook.com/quillonapp"));
}

QUrl UtilityFunctions::twitterPageUrl() { return QUrl(QStringLiteral("https://twitter.com/quillonapp")); }

bool UtilityFunctions::showQuickStart(UrlOpener& opener) { return opener.openUrl(quickStartUrl()); }

bool UtilityFunctions::showHelp(UrlOpener& opener) { return opener.openUrl(helpPageUrl()); }

bool UtilityFunctions::showSiblingTutorialVideos(UrlOpener& opener) {
    return opener.openUrl(siblingTutorialVideosUrl());
}

bool UtilityFunctions::subscribeToNewsletter(UrlOpener& opener) {
    return opener.openUrl(newsletterPageUrl());
}

bool UtilityFunctions::showFacebookPage(UrlOpener& opener) { return opener.openUrl(facebookPageUrl()); }

bool UtilityFunctions::showTwitterPage(UrlOpener& opener) { return opener.openUrl(twitterPageUrl()); }

bool UtilityFunctions::isRunningInSandbox() {
    // Only the variable's presence counts, not its value.
    return std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr;
}

QString UtilityFunctions::getMacOSXVersion() {
    // The distribution's version ("12" on Debian 12); parts it does not name count as 0.
    const QStringList parts = QSysInfo::productVersion().split(QLatin1Char('.'));
    int numbers[3] = {0, 0, 0};
    // "22.04" gives "22.4.0", as toInt reads "04" as 4; a part that is no number, or is negative,
    // gives 0; parts past the third are ignored.
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        const int value = parts[i].toInt(&ok);
        numbers[i] = ok && value > 0 ? value : 0;
    }
    return QString::asprintf("%d.%d.%d", numbers[0], numbers[1], numbers[2]);
}

// Only constructs a QSettings for the application's organization and name and lets it go; nothing
// is read or written here.
void UtilityFunctions::doFirstTimeSetup() { QSettings settings; }

QString UtilityFunctions::currentIdentifierForMailingList() {
    return QString::fromLatin1(kBundleIdentifier);
}

QString UtilityFunctions::currentVersionForMailingList() { return shortVersion(); }

QString UtilityFunctions::currentVersionImageSaveCountKey() {
    // With version "2.1" this gives the identifier followed by ".imagesavecount_2.1". These
    // strings name stored settings, so changing any of them leaves the values stored under the old
    // key unread.
    return QStringLiteral("%1.imagesavecount_%2").arg(QLatin1StringView(kBundleIdentifier), shortVersion());
}

QString UtilityFunctions::currentVersionRatedOrNotKey() {
    return QStringLiteral("%1.alreadyrated_%2").arg(QLatin1StringView(kBundleIdentifier), shortVersion());
}

QString UtilityFunctions::currentVersionRateSupressedKey() {
    // Unlike the two keys above, this one and the next have no "_" between the name and the
    // version.
    return QStringLiteral("%1.ratingsuppressed%2").arg(QLatin1StringView(kBundleIdentifier), shortVersion());
}

QString UtilityFunctions::currentVersionSavedSuccessSupressedKey() {
    return QStringLiteral("%1.savedsuccesssuppressed%2")
        .arg(QLatin1StringView(kBundleIdentifier), shortVersion());
}

// The one shared generator behind every random helper here and the shuffle in the header.
quint32 UtilityFunctions::randomNumber() { return QRandomGenerator::global()->generate(); }

// Only the low six bits count: a draw whose low bits are 63 gives 63/64, and 1.0 never comes.
double UtilityFunctions::randomFrom0to1() { return double(randomNumber() & 63u) / 64.0; }

// The last decimal digit decides: 0 to 4 give +1, 5 to 9 give -1.
qint64 UtilityFunctions::randomSign() { return randomNumber() % 10u < 5u ? 1 : -1; }

// The lowest bit decides: an even draw gives true.
bool UtilityFunctions::randomBool() { return (randomNumber() & 1u) == 0; }

bool UtilityFunctions::NSStringIsValidEmail(const QString& address) {
    static const QRegularExpression pattern(
        QStringLiteral("\\A(?:.+@([A-Za-z0-9-]+\\.)+[A-Za-z]{2}[A-Za-z]*)\\z"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(address).hasMatch();
}

QString UtilityFunctions::NSStringFromQueryParameters(
    const QList<QPair<QString, QString>>& parameters) {
    QStringList pairs;
    pairs.reserve(parameters.size());
    for (const auto& [key, value] : parameters) {
        // Key "q" with value "a b&c" gives "q=a%20b%26c".
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    // An empty list gives an empty string.
    return pairs.join(QLatin1Char('&'));
}

namespace {

// Entries of the folder that QDir leaves out because their names do not survive decoding and
// encoding again; folders excepted, as QDir::Files excepts them.
int unnamableFilesIn(const QString& folder) {
    // encodeName gives the path's bytes in the file-name encoding; a folder that cannot be opened
    // counts nothing.
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir) return 0;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        // A name whose bytes come back unchanged after decoding and encoding is one QDir already
        // listed, so it is not counted; "." and ".." leave here too.
        if (QFile::encodeName(QFile::decodeName(name)) == name) continue;
        struct stat info {};
        // fstatat reads relative to the open folder and follows links, so a link to a folder is
        // passed over like a folder; an entry that cannot be read is counted as a file.
        if (fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode)) continue;
        ++count;
    }
    closedir(dir);
    return count;
}

}  // namespace

QStringList UtilityFunctions::flattenPaths(const QStringList& paths, int* unnamable) {
    // Zeroed first, so the caller sees only this call's count, even when no path is a folder.
    if (unnamable) *unnamable = 0;
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // exists() follows links, so a broken link among the paths is dropped.
        if (!info.exists()) continue;
        if (!info.isDir()) {
            files.append(path);
            continue;
        }
        const QDir folder(path);
        const QFileInfoList entries =
            folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) files.append(folder.filePath(entry.fileName()));
        // Each folder adds its own unnamable entries to the running total.
        if (unnamable) *unnamable += unnamableFilesIn(path);
    }
    return files;
}

void UtilityFunctions::showMacAppStoreAppForRateOrReview() { m_opener.openUrl(storePageUrl()); }

void UtilityFunctions::showSiblingCollageForIPhone() { m_opener.openUrl(siblingCollageForIPhoneUrl()); }

void UtilityFunctions::showSiblingCollageForIPad() {
    // A draw divisible by 3 picks the first page, about one time in three; the second otherwise.
    m_opener.openUrl(siblingCollageForIPadUrl(randomNumber() % 3u == 0 ? 0 : 1));
}

void UtilityFunctions::shareCollageCreatorOnTwitter() {
    // The translated text carries the site's address, and twitterShareUrl then escapes it whole.
    m_opener.openUrl(twitterShareUrl(
        tr("Quillon makes photo mosaics from your own pictures: %1").arg(webSiteUrl().toString())));
}

void UtilityFunctions::shareCollageCreatorOnFacebook() {
    m_opener.openUrl(facebookShareUrl(webSiteUrl()));
}

void UtilityFunctions::copyLinkToCollageCreator() {
    // The clipboard is reached only when Qt returns one.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(storePageUrl().toString());
    }
}

// Each slot from here on forwards to its static form, or straight to m_opener, and drops whether a
// handler took the address.
void UtilityFunctions::videoOverview() { showSiblingTutorialVideos(m_opener); }

void UtilityFunctions::quickStartVideo() { showQuickStart(m_opener); }

void UtilityFunctions::showHelpPage() { showHelp(m_opener); }

void UtilityFunctions::gotoFacebookPage() { showFacebookPage(m_opener); }

void UtilityFunctions::gotoTwitterPage() { showTwitterPage(m_opener); }

// Calls the static overload, chosen by its UrlOpener argument.
void UtilityFunctions::subscribeToNewsletter() { subscribeToNewsletter(m_opener); }

void UtilityFunctions::openSupportWebsite() { m_opener.openUrl(supportPageUrl()); }

}  // namespace quillon
