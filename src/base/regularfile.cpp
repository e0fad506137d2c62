#include "base/regularfile.h"

#include "base/programmererror.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <optional>

namespace quillon {

namespace {

class DescriptorCloser {
public:
    explicit DescriptorCloser(int descriptor) : m_descriptor(descriptor) {}
    ~DescriptorCloser() { ::close(m_descriptor); }
    DescriptorCloser(const DescriptorCloser&) = delete;
    DescriptorCloser& operator=(const DescriptorCloser&) = delete;

private:
    int m_descriptor;
};

std::optional<RegularFile::Failure> judged(const struct stat& info, qint64 maximumSize) {
    if (!S_ISREG(info.st_mode)) return RegularFile::Failure::NotARegularFile;
    if (info.st_size < 0 || info.st_size > maximumSize) return RegularFile::Failure::TooLarge;
    return std::nullopt;
}

}  // namespace

RegularFile::Contents RegularFile::read(const QString& path, qint64 maximumSize, Links links) {
    if (maximumSize < 0) throw ProgrammerError("RegularFile::read with a negative maximum size");
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty()) return Failure::CannotOpen;
    struct stat info {};
    const int found =
        links == Links::Refuse ? ::lstat(name.constData(), &info) : ::stat(name.constData(), &info);
    if (found != 0) return Failure::CannotOpen;
    if (const std::optional<Failure> failure = judged(info, maximumSize)) return *failure;

    // The entry may be replaced between stat and open: O_NONBLOCK keeps a FIFO from waiting for a
    // writer, O_NOFOLLOW refuses a link where links are refused, and fstat judges what was opened.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int descriptor = ::open(name.constData(), flags);
    if (descriptor < 0) return Failure::CannotOpen;
    const DescriptorCloser closer(descriptor);
    if (::fstat(descriptor, &info) != 0) return Failure::CannotOpen;
    if (const std::optional<Failure> failure = judged(info, maximumSize)) return *failure;

    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count =
            ::read(descriptor, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (count < 0) {
            if (errno == EINTR) continue;
            return Failure::ReadFailed;
        }
        // The file shrank since fstat: what is there is all there is.
        if (count == 0) break;
        filled += count;
    }
    bytes.truncate(filled);
    return bytes;
}

}  // namespace quillon
