// A library preloaded (LD_PRELOAD) into the package tool to make its file system behave as an NFS
// client's does, and to make chosen syncs and exchanges fail as a failing disk makes them fail:
//
// - An exclusive lock (flock, or a write lock of fcntl) on a descriptor open for reading only
//   fails with EBADF: NFS clients turn every flock into a byte-range lock, which needs a
//   descriptor open for writing (flock(2)).
// - fsync and fdatasync of a file or folder whose path matches the glob pattern in
//   QUILLON_TEST_FAILING_SYNC (fnmatch, "*" matching "/" too) fail with EIO, and so does syncfs
//   through a descriptor whose path matches.
// - With QUILLON_TEST_EXCHANGES_THAT_WORK=N, the exchanges of two entries (renameat2 with
//   RENAME_EXCHANGE) after the first N fail with EIO.
// - Reading the entries of a folder whose path matches QUILLON_TEST_FAILING_LISTING (readdir)
//   fails with EIO, as a folder on a failing disk does.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using Fcntl = int (*)(int, int, ...);

bool openForReadingOnly(int descriptor) {
    static const Fcntl realFcntl = next<Fcntl>("fcntl");
    const int flags = realFcntl(descriptor, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}

bool isWriteLock(int command, const void* argument) {
    switch (command) {
        case F_SETLK:
        case F_SETLKW:
        case F_OFD_SETLK:
        case F_OFD_SETLKW:
            return argument && static_cast<const struct flock*>(argument)->l_type == F_WRLCK;
        default:
            return false;
    }
}

bool pathMatches(const char* variable, int descriptor) {
    const char* pattern = std::getenv(variable);
    if (!pattern || !*pattern) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    return ::fnmatch(pattern, path, 0) == 0;
}

bool syncFails(int descriptor) { return pathMatches("QUILLON_TEST_FAILING_SYNC", descriptor); }

bool listingFails(DIR* folder) {
    return folder && pathMatches("QUILLON_TEST_FAILING_LISTING", ::dirfd(folder));
}

int fcntlWith(Fcntl real, int descriptor, int command, void* argument) {
    if (isWriteLock(command, argument) && openForReadingOnly(descriptor)) {
        errno = EBADF;
        return -1;
    }
    return real(descriptor, command, argument);
}

}  // namespace

extern "C" {

int flock(int descriptor, int operation) {
    static const auto real = next<int (*)(int, int)>("flock");
    if ((operation & LOCK_EX) != 0 && openForReadingOnly(descriptor)) {
        errno = EBADF;
        return -1;
    }
    return real(descriptor, operation);
}

int fcntl(int descriptor, int command, ...) {
    static const Fcntl real = next<Fcntl>("fcntl");
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntlWith(real, descriptor, command, argument);
}

int fcntl64(int descriptor, int command, ...) {
    static const Fcntl real = next<Fcntl>("fcntl64");
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntlWith(real ? real : next<Fcntl>("fcntl"), descriptor, command, argument);
}

int fsync(int descriptor) {
    static const auto real = next<int (*)(int)>("fsync");
    if (syncFails(descriptor)) {
        errno = EIO;
        return -1;
    }
    return real(descriptor);
}

int syncfs(int descriptor) {
    static const auto real = next<int (*)(int)>("syncfs");
    if (syncFails(descriptor)) {
        errno = EIO;
        return -1;
    }
    return real(descriptor);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    static const auto real =
        next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    static std::atomic<long> exchanges{0};
    const char* working = std::getenv("QUILLON_TEST_EXCHANGES_THAT_WORK");
    if ((flags & RENAME_EXCHANGE) != 0 && working && *working &&
        exchanges.fetch_add(1) >= std::atol(working)) {
        errno = EIO;
        return -1;
    }
    return real(fromFolder, from, toFolder, to, flags);
}

int fdatasync(int descriptor) {
    static const auto real = next<int (*)(int)>("fdatasync");
    if (syncFails(descriptor)) {
        errno = EIO;
        return -1;
    }
    return real(descriptor);
}

struct dirent* readdir(DIR* folder) {
    static const auto real = next<struct dirent* (*)(DIR*)>("readdir");
    if (listingFails(folder)) {
        errno = EIO;
        return nullptr;
    }
    return real(folder);
}

struct dirent64* readdir64(DIR* folder) {
    static const auto real = next<struct dirent64* (*)(DIR*)>("readdir64");
    if (listingFails(folder)) {
        errno = EIO;
        return nullptr;
    }
    return real(folder);
}

}  // extern "C"
