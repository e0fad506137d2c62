#pragma once

#include "app/core/urlopener.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

#include <random>

namespace quillon {

// Small stateless helpers of the application: web links, bundle strings and per-version settings
// keys, the e-mail check, form encoding and path flattening. One instance is the target of the
// web-link menu commands; it opens the addresses through its UrlOpener.
class UtilityFunctions : public QObject {
    Q_OBJECT
public:
    // The application's identifier, the base of its per-version settings keys.
    static constexpr const char* kBundleIdentifier = "com.corvane.quillon";

    explicit UtilityFunctions(UrlOpener& opener, QObject* parent = nullptr);

    // ---- Addresses ----------------------------------------------------------------------------
    static QUrl webSiteUrl();
    static QUrl downloadPageUrl();
    static QUrl storePageUrl();
    static QUrl siblingCollageForIPhoneUrl();
    // The tablet product has two store pages; which is 0 or 1.
    static QUrl siblingCollageForIPadUrl(int which);
    static QUrl twitterShareUrl(const QString& text);
    static QUrl facebookShareUrl(const QUrl& page);
    // Flickr takes pictures only through its upload page, where the user adds the file.
    static QUrl flickrUploadUrl();
    static QUrl supportPageUrl();
    static QUrl helpPageUrl();
    static QUrl quickStartUrl();
    static QUrl siblingTutorialVideosUrl();
    static QUrl newsletterPageUrl();
    static QUrl facebookPageUrl();
    static QUrl twitterPageUrl();

    // ---- Web-link commands (class side) -------------------------------------------------------
    static bool showQuickStart(UrlOpener& opener);
    static bool showHelp(UrlOpener& opener);
    static bool showSiblingTutorialVideos(UrlOpener& opener);
    static bool subscribeToNewsletter(UrlOpener& opener);
    static bool showFacebookPage(UrlOpener& opener);
    static bool showTwitterPage(UrlOpener& opener);

    // ---- Environment and system --------------------------------------------------------------
    // Whether the environment holds APP_SANDBOX_CONTAINER_ID (any value, even empty).
    static bool isRunningInSandbox();
    // The running system's version as "major.minor.patch"; missing parts are 0.
    static QString getMacOSXVersion();
    // Touches the settings store once, so that it exists before anything reads it.
    static void doFirstTimeSetup();

    // ---- Bundle strings and per-version settings keys ----------------------------------------
    static QString currentIdentifierForMailingList();
    static QString currentVersionForMailingList();
    static QString currentVersionImageSaveCountKey();
    static QString currentVersionRatedOrNotKey();
    static QString currentVersionRateSupressedKey();
    static QString currentVersionSavedSuccessSupressedKey();

    // ---- Random helpers ----------------------------------------------------------------------
    // One of 0, 1/64, ..., 63/64.
    static double randomFrom0to1();
    // +1 or -1, as likely.
    static qint64 randomSign();
    static bool randomBool();
    // The elements in a random order; an empty list draws no random number.
    template <class T>
    static QList<T> randomlyShuffledNewArray(const QList<T>& list) {
        QList<T> left = list;
        QList<T> shuffled;
        shuffled.reserve(list.size());
        while (!left.isEmpty()) {
            const auto i = qsizetype(randomNumber() % quint32(left.size()));
            shuffled.append(left.takeAt(i));
        }
        return shuffled;
    }

    // ---- Text checks and encoding -------------------------------------------------------------
    // Something, an "@", one or more dot-ended labels of letters, digits and hyphens, and a last
    // label of at least two letters.
    static bool NSStringIsValidEmail(const QString& address);
    // "key=value" pairs joined by "&", in the given order, with every byte of keys and values but
    // the unreserved URL characters percent-escaped as UTF-8 (so "&", "=", "+", "@", "/" and
    // non-ASCII text cannot change the form's meaning).
    static QString NSStringFromQueryParameters(const QList<QPair<QString, QString>>& parameters);

    // ---- Paths --------------------------------------------------------------------------------
    // Each existing file path as it is; each folder as the files directly inside it (one level,
    // in name order; sub-folders are not entered); paths that do not exist are dropped. A file
    // in such a folder whose name is no valid text in the file-name encoding (UTF-8) has no path
    // that opens it here: it is left out and counted in unnamable, when given.
    static QStringList flattenPaths(const QStringList& paths, int* unnamable = nullptr);

public slots:
    // ---- Web-link commands of the menus --------------------------------------------------------
    void showMacAppStoreAppForRateOrReview();
    void showSiblingCollageForIPhone();
    void showSiblingCollageForIPad();
    void shareCollageCreatorOnTwitter();
    void shareCollageCreatorOnFacebook();
    // Puts the store page's address on the clipboard (needs a GUI application).
    void copyLinkToCollageCreator();
    void videoOverview();
    void quickStartVideo();
    void showHelpPage();
    void gotoFacebookPage();
    void gotoTwitterPage();
    void subscribeToNewsletter();
    void openSupportWebsite();

private:
    static quint32 randomNumber();

    UrlOpener& m_opener;
};

}  // namespace quillon
