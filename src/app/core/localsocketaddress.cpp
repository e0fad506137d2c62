/*
 * Builds the sockaddr_un for a path and hands it to bind or connect. A short enough path is copied
 * as it is. A longer one is rewritten through a descriptor of its folder under /proc/self/fd, and
 * that descriptor stays open only for the call.
 */
#include "app/core/localsocketaddress.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillon {

namespace {

// Calls call with the address of path.
template <class Call>
bool withAddress(const QString& path, Call call) {
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.contains('\0')) {
        errno = EINVAL;
        return false;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Strictly less than the buffer leaves at least one zero byte at the end of the zeroed
    // address.
    if (size_t(encoded.size()) < sizeof(address.sun_path)) {
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        return call(address);
    }
    const qsizetype slash = encoded.lastIndexOf('/');
    if (slash < 0) {
        errno = ENAMETOOLONG;
        return false;
    }
    // A socket directly in the root keeps "/" as its folder.
    const QByteArray folder = slash == 0 ? QByteArray("/") : encoded.left(slash);
    const QByteArray name = encoded.sliced(slash + 1);
    const int descriptor = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    // With the folder open as descriptor 7 and the name "quillon.sock", the address becomes
    // "/proc/self/fd/7/quillon.sock".
    const int size = std::snprintf(address.sun_path, sizeof(address.sun_path),
                                   "/proc/self/fd/%d/%s", descriptor, name.constData());
    bool done = false;
    if (size < 0 || size_t(size) >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
    } else {
        done = call(address);
    }
    // close may overwrite errno, so the call's own errno is kept across it.
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return done;
}

}  // namespace

bool LocalSocketAddress::bind(int socket, const QString& path) {
    return withAddress(path, [socket](const sockaddr_un& address) {
        return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    });
}

bool LocalSocketAddress::connect(int socket, const QString& path) {
    return withAddress(path, [socket](const sockaddr_un& address) {
        return ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    });
}

}  // namespace quillon
