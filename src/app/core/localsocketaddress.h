#pragma once

#include <QString>

namespace quillon {

// How a local socket at a path is bound and reached: the one rule by which the running Quillon
// listens and a later start connects, so that the two never disagree on which paths work.
//
// A socket's address holds at most 107 bytes of path. A path that fits is its own address. A
// longer one (a deep runtime folder) is reached through the folder that holds it, opened for the
// call: "/proc/self/fd/N/NAME" leads the system to that same folder, whatever its path, so both
// ends meet at the same file in the same folder, which only the user may enter.
class LocalSocketAddress {
public:
    // bind(2) and connect(2) of socket at path: false with errno set when they fail, ENAMETOOLONG
    // when even the name in its folder is too long for an address.
    [[nodiscard]] static bool bind(int socket, const QString& path);
    [[nodiscard]] static bool connect(int socket, const QString& path);
};

}  // namespace quillon
