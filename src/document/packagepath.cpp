/*
 * Turns a package path as given into the one the system would reach. clean makes it absolute and
 * drops "." and doubled slashes as text, and asks realpath only when ".." occurs. resolve then
 * follows the last component's links one by one from that cleaned path, and puts the final entry's
 * name after its folder's real path. So links in the folder part are resolved but the final entry
 * is kept as named.
 */
#include "document/packagepath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

namespace quillon {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("PackagePath", text); }

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The folder that holds the entry of an absolute, clean path.
QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // A slash at index 0 (as in "/a") or none at all gives the root, so "/a" → "/" and "/a/b" →
    // "/a".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path) { return path.sliced(path.lastIndexOf(u'/') + 1); }

QString joined(const QString& folder, const QString& name) {
    // Keeps the root from giving "//name".
    return folder == u"/" ? u'/' + name : folder + u'/' + name;
}

// The path with every link and ".." resolved as the system resolves them; none when some part
// of it is missing.
std::optional<QString> realPath(const QString& path) {
    // With a null buffer realpath allocates the answer, so it is freed once decoded.
    char* real = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!real) return std::nullopt;
    const QString answer = QFile::decodeName(real);
    std::free(real);
    return answer;
}

bool sameFolder(const QString& first, const QString& second) {
    struct stat one {};
    struct stat other {};
    return ::stat(QFile::encodeName(first).constData(), &one) == 0 &&
           ::stat(QFile::encodeName(second).constData(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// What the link at path holds, as written; empty when it cannot be read.
QString linkText(const QString& path) {
    char text[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    // A length that fills the buffer may be cut short, so it counts as unreadable like an error.
    if (length <= 0 || length >= ssize_t(sizeof text)) return QString();
    return QFile::decodeName(QByteArray(text, length));
}

Error leadsNowhere(const QString& link, const QString& end) {
    return Error{QString(), tr("\u201C%1\u201D is a link to \u201C%2\u201D, which does not exist.")
                                .arg(shown(link), shown(end))};
}

Error leadsInACircle(const QString& link) {
    return Error{QString(),
                 tr("\u201C%1\u201D is a link that leads round in a circle.").arg(shown(link))};
}

}  // namespace

QString PackagePath::clean(const QString& path) {
    if (path.isEmpty()) return path;
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    const QString lexical = QDir::cleanPath(absolute);
    // Split from the absolute path, not the cleaned one, so that a ".." that cleanPath would fold
    // away is still seen.
    QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    // Without "..", dropping "." and doubled slashes changes nothing the system would find.
    if (!parts.contains(QStringLiteral(".."))) return lexical;
    const QString last = parts.takeLast();
    // The path names a folder by going up from it: the system's answer names it.
    if (last == u"..") return realPath(absolute).value_or(lexical);
    const std::optional<QString> folder = realPath(u'/' + parts.join(u'/'));
    // A missing folder, or one that is the lexical parent anyway, keeps the path as written.
    if (!folder || sameFolder(parentOf(lexical), *folder)) return lexical;
    return joined(*folder, last);
}

Result<QString> PackagePath::resolve(const QString& path) {
    const QString given = clean(path);
    QString current = given;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(QFile::encodeName(current).constData(), &info) != 0) {
            // Only a followed link that leads nowhere is an error; a missing given path is
            // answered cleaned.
            if (links > 0 && (errno == ENOENT || errno == ENOTDIR)) {
                return leadsNowhere(given, current);
            }
            break;
        }
        if (!S_ISLNK(info.st_mode)) break;
        // Checked before each link is followed, so at most kMostLinks links are followed.
        if (links == kMostLinks) return leadsInACircle(given);
        const QString target = linkText(current);
        if (target.isEmpty()) break;
        // A relative target counts from the folder that holds the link.
        current = clean(QDir::isAbsolutePath(target) ? target : parentOf(current) + u'/' + target);
    }
    const std::optional<QString> folder = realPath(parentOf(current));
    if (!folder) return current == given ? Result<QString>(given) : leadsNowhere(given, current);
    return joined(*folder, nameOf(current));
}

}  // namespace quillon
