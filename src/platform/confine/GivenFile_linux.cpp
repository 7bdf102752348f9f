/*
 * Stands in for the C library's open, stat, access and close calls, so that decoding code which
 * knows only a path reads through descriptors opened elsewhere. giveFile fills one record behind a
 * mutex, opening lends a descriptor from it, closing marks that one free again, and takeFileBack
 * really closes them. Other paths and descriptors go on to the kernel by raw syscall, because
 * calling the library's names here would lead back into these replacements.
 */
#include "platform/confine/GivenFile.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vv {

namespace {

// lent[i] tells whether descriptors[i] is with a reader, so both vectors keep the same length.
// error counts only while descriptors is empty.
struct Given {
    std::mutex mutex;
    QByteArray path;
    bool known = false;
    int error = ENOENT;
    std::vector<int> descriptors;
    std::vector<bool> lent;
};

Given &given()
{
    // Built at the first call, so an open made while other statics are still being set up finds it
    // ready.
    static Given state;
    return state;
}

// A descriptor of the given file for one more reader, rewound; -1 with errno set when the path
// is not the given one (the kernel is asked then) or none is free.
int lend(const char *path, int flags, bool &isGiven)
{
    Given &state = given();
    const std::lock_guard lock(state.mutex);
    // Names are compared byte for byte: another spelling of the same file, such as one with "./"
    // in it, does not match.
    isGiven = state.known && path && state.path == path;
    if (!isGiven)
        return -1;
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
    }
    if (state.descriptors.empty()) {
        errno = state.error;
        return -1;
    }
    for (std::size_t i = 0; i < state.descriptors.size(); ++i) {
        if (state.lent[i])
            continue;
        // The last reader may have left the position anywhere. The seek disturbs no other reader
        // as long as each descriptor comes from its own open.
        state.lent[i] = true;
        ::lseek(state.descriptors[i], 0, SEEK_SET);
        return state.descriptors[i];
    }
    // With four descriptors given, a fifth reader at the same time gets this error; one that comes
    // after a close does not.
    errno = EMFILE;
    return -1;
}

// The first descriptor of the given file, for a look at it; -1 with errno set when the path
// is the given one but it could not be opened; -2 when the path is not the given one.
int lookAt(const char *path)
{
    Given &state = given();
    const std::lock_guard lock(state.mutex);
    if (!state.known || !path || state.path != path)
        return -2;
    if (state.descriptors.empty()) {
        errno = state.error;
        return -1;
    }
    // It may be lent out at the time: looking at a file does not move its position.
    return state.descriptors.front();
}

// Only a lent descriptor matches; it stays open for the next reader.
bool giveBack(int fd)
{
    Given &state = given();
    const std::lock_guard lock(state.mutex);
    for (std::size_t i = 0; i < state.descriptors.size(); ++i) {
        if (state.descriptors[i] == fd && state.lent[i]) {
            state.lent[i] = false;
            return true;
        }
    }
    return false;
}

int openFrom(int dirfd, const char *path, int flags, mode_t mode)
{
    bool isGiven = false;
    const int fd = lend(path, flags, isGiven);
    // Tests isGiven, not fd: a refused open of the given file must return its errno and not reach
    // the kernel.
    if (isGiven)
        return fd;
    return int(::syscall(SYS_openat, dirfd, path, flags, mode));
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(args, int)) : 0;
}

int statFrom(int dirfd, const char *path, struct stat *out, int flags)
{
    const int fd = lookAt(path);
    if (fd == -1)
        return -1;
    // An empty path with AT_EMPTY_PATH looks at the descriptor itself. The caller's flags are
    // dropped, so lstat reports the opened file even if the path is a link.
    if (fd >= 0)
        return int(::syscall(SYS_newfstatat, fd, "", out, AT_EMPTY_PATH));
    return int(::syscall(SYS_newfstatat, dirfd, path, out, flags));
}

} // namespace

void giveFile(const QByteArray &path, std::vector<int> descriptors, int error)
{
    // Comes before the lock, as takeFileBack locks the same mutex, which is not recursive.
    takeFileBack();
    Given &state = given();
    const std::lock_guard lock(state.mutex);
    state.path = path;
    state.known = true;
    state.error = error;
    // Sized before the move below empties descriptors.
    state.lent.assign(descriptors.size(), false);
    state.descriptors = std::move(descriptors);
}

void takeFileBack()
{
    Given &state = given();
    const std::lock_guard lock(state.mutex);
    // The replaced close would wait for the mutex held here. Readers must be done by now, since
    // the kernel may reuse these numbers for other files.
    for (const int fd : state.descriptors)
        ::syscall(SYS_close, fd);
    state.descriptors.clear();
    state.lent.clear();
    state.known = false;
    state.path.clear();
}

} // namespace vv

// The C library's own entry points, replaced for the whole process.
extern "C" {

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = vv::modeOf(flags, args);
    va_end(args);
    return vv::openFrom(AT_FDCWD, path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = vv::modeOf(flags, args);
    va_end(args);
    return vv::openFrom(AT_FDCWD, path, flags, mode);
}

// dirfd plays no part in the match: the given file is found only by its full stored name.
int openat(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = vv::modeOf(flags, args);
    va_end(args);
    return vv::openFrom(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = vv::modeOf(flags, args);
    va_end(args);
    return vv::openFrom(dirfd, path, flags, mode);
}

// Fortified glibc headers can turn an open without a mode into this call, which would otherwise
// miss the given file.
int __open_2(const char *path, int flags)
{
    return vv::openFrom(AT_FDCWD, path, flags, 0);
}

int __open64_2(const char *path, int flags)
{
    return vv::openFrom(AT_FDCWD, path, flags, 0);
}

int close(int fd)
{
    if (vv::giveBack(fd))
        return 0;
    return int(::syscall(SYS_close, fd));
}

int stat(const char *path, struct stat *out)
{
    return vv::statFrom(AT_FDCWD, path, out, 0);
}

// The cast relies on both structs having one layout, as on 64-bit Linux.
int stat64(const char *path, struct stat64 *out)
{
    return vv::statFrom(AT_FDCWD, path, reinterpret_cast<struct stat *>(out), 0);
}

int lstat(const char *path, struct stat *out)
{
    return vv::statFrom(AT_FDCWD, path, out, AT_SYMLINK_NOFOLLOW);
}

int lstat64(const char *path, struct stat64 *out)
{
    return vv::statFrom(AT_FDCWD, path, reinterpret_cast<struct stat *>(out), AT_SYMLINK_NOFOLLOW);
}

int statx(int dirfd, const char *path, int flags, unsigned int mask, struct statx *out)
{
    const int fd = vv::lookAt(path);
    if (fd == -1)
        return -1;
    if (fd >= 0)
        return int(::syscall(SYS_statx, fd, "", AT_EMPTY_PATH, mask, out));
    return int(::syscall(SYS_statx, dirfd, path, flags, mask, out));
}

int access(const char *path, int how)
{
    const int fd = vv::lookAt(path);
    if (fd == -1)
        return -1;
    if (fd >= 0) {
        // Matches lend, which refuses writers: R_OK | W_OK is 4 | 2 = 6, so the W_OK bit is found
        // and the answer is EACCES.
        if ((how & W_OK) != 0) {
            errno = EACCES;
            return -1;
        }
        return 0;
    }
    return int(::syscall(SYS_faccessat, AT_FDCWD, path, how));
}

} // extern "C"
