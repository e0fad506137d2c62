/*
 * Writes a file under a random hidden name in the target's folder through a raw descriptor, and
 * renames it over the target only on commit. open creates the file, writeData and seek act on its
 * descriptor, and any failure sets m_failed, which sticks until the next open and makes commit
 * unlink the file instead of renaming it. discard, also run by the destructor, closes and unlinks
 * an open file and does nothing otherwise, so after commit it leaves the target alone.
 */
#include "document/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

}  // namespace

AtomicFile::AtomicFile(const QString& path, QObject* parent) : QIODevice(parent), m_path(path) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(OpenMode) { return open(); }

bool AtomicFile::open() {
    // A second open fails and leaves the first hidden file and its descriptor as they are.
    if (isOpen()) return false;
    const QFileInfo target(m_path);
    // A new name each try, until one is free; O_EXCL makes sure that nobody else's file is
    // written to, and the mode 0666 lets the umask have its say.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporaryPath = target.dir().filePath(
            QStringLiteral(".%1.%2")
                .arg(target.fileName())
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        m_fd = ::open(encoded(m_temporaryPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      0666);
        // Only a taken name is worth another try; any other error, such as a folder without write
        // permission, ends the loop at once.
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) {
        setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
        m_temporaryPath.clear();
        return false;
    }
    // The replaced file's permissions carry over.
    struct stat old {};
    // When the target is missing or not a regular file, the new file keeps its umask mode; a
    // failed fchmod is ignored.
    if (::stat(encoded(m_path).constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        (void)::fchmod(m_fd, old.st_mode & 07777);
    }
    m_failed = false;
    // Unbuffered, so each write reaches writeData at once and a failure is reported by that write
    // call.
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

void AtomicFile::fail(int error) {
    m_failed = true;
    setErrorString(QString::fromLocal8Bit(std::strerror(error)));
}

qint64 AtomicFile::writeData(const char* data, qint64 size) {
    if (m_fd < 0 || m_failed) return -1;
    qint64 written = 0;
    while (written < size) {
        // Loops over short writes; an interrupted write is retried, and a write of zero bytes,
        // which makes no progress, fails as a full disk.
        const ssize_t n = ::write(m_fd, data + written, std::size_t(size - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return -1;
        }
        written += n;
    }
    return written;
}

qint64 AtomicFile::readData(char*, qint64) { return -1; }

qint64 AtomicFile::size() const {
    struct stat status {};
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0) return 0;
    return qint64(status.st_size);
}

bool AtomicFile::seek(qint64 position) {
    if (m_fd < 0 || !QIODevice::seek(position)) return false;
    if (::lseek(m_fd, off_t(position), SEEK_SET) < 0) {
        fail(errno);
        return false;
    }
    return true;
}

bool AtomicFile::commit() {
    if (m_fd < 0) return false;
    bool ok = !m_failed;
    // fsync comes before the rename, so the name never points at data not yet on the disk; a close
    // error fails too, as it can report a delayed write error.
    if (ok && ::fsync(m_fd) != 0) {
        fail(errno);
        ok = false;
    }
    if (::close(m_fd) != 0 && ok) {
        fail(errno);
        ok = false;
    }
    m_fd = -1;
    QIODevice::close();
    // rename replaces the target in one step, so readers see either the old file or the whole new
    // one.
    if (ok && ::rename(encoded(m_temporaryPath).constData(), encoded(m_path).constData()) != 0) {
        fail(errno);
        ok = false;
    }
    if (!ok) {
        (void)::unlink(encoded(m_temporaryPath).constData());
    } else {
        // The new name reaches the disk with the folder.
        const int folder = ::open(encoded(QFileInfo(m_path).absolutePath()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            (void)::fsync(folder);
            ::close(folder);
        }
    }
    m_temporaryPath.clear();
    return ok;
}

void AtomicFile::discard() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    (void)::unlink(encoded(m_temporaryPath).constData());
    m_temporaryPath.clear();
    QIODevice::close();
}

}  // namespace quillon
