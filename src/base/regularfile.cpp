#include "base/regularfile.h"

#include "base/programmererror.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <optional>

namespace quillon {

namespace {

std::optional<RegularFile::Failure> judged(const struct stat& info, qint64 maximumSize) {
    if (!S_ISREG(info.st_mode)) return RegularFile::Failure::NotARegularFile;
    if (info.st_size < 0 || info.st_size > maximumSize) return RegularFile::Failure::TooLarge;
    return std::nullopt;
}

RegularFile::Failure openFailure(int error) {
    return error == ENOENT || error == ENOTDIR ? RegularFile::Failure::Missing
                                               : RegularFile::Failure::CannotOpen;
}

}  // namespace

RegularFile::Opened RegularFile::open(const QString& path, qint64 maximumSize, Links links) {
    if (maximumSize < 0) throw ProgrammerError("RegularFile::open with a negative maximum size");
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty()) return Failure::CannotOpen;
    struct stat info {};
    const int found =
        links == Links::Refuse ? ::lstat(name.constData(), &info) : ::stat(name.constData(), &info);
    if (found != 0) return openFailure(errno);
    if (const std::optional<Failure> failure = judged(info, maximumSize)) return *failure;

    // The entry may be replaced between stat and open: O_NONBLOCK keeps a FIFO from waiting for a
    // writer, O_NOFOLLOW refuses a link where links are refused, and fstat judges what was opened.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int descriptor = ::open(name.constData(), flags);
    if (descriptor < 0) {
        // O_NOFOLLOW met a link that was put in place after lstat.
        if (errno == ELOOP) return Failure::NotARegularFile;
        return openFailure(errno);
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(descriptor, QIODevice::ReadOnly | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return Failure::CannotOpen;
    }
    if (::fstat(descriptor, &info) != 0) return Failure::CannotOpen;
    if (const std::optional<Failure> failure = judged(info, maximumSize)) return *failure;
    return file;
}

RegularFile::Contents RegularFile::read(const QString& path, qint64 maximumSize, Links links) {
    Opened opened = open(path, maximumSize, links);
    if (const Failure* failure = std::get_if<Failure>(&opened)) return *failure;
    QFile& file = *std::get<std::unique_ptr<QFile>>(opened);
    const qint64 size = file.size();
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const qint64 count = file.read(bytes.data() + filled, bytes.size() - filled);
        if (count < 0) return Failure::ReadFailed;
        // The file shrank since it was judged: what is there is all there is.
        if (count == 0) break;
        filled += count;
    }
    bytes.truncate(filled);
    return bytes;
}

}  // namespace quillon
