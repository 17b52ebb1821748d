// The stand-ins for fsync(), fdatasync() and rename() (see sync_log.h). They
// reach the kernel with syscall(), not through the C library's functions,
// which these definitions replace.
#include "tests/support/sync_log.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <mutex>

namespace {

// Guards both variables below, since flushes and renames may come from several threads at once.
std::mutex lock;
bool noting = false;
std::vector<std::string> noted;

void note(const std::string& event)
{
    std::lock_guard<std::mutex> hold(lock);
    if (noting) noted.push_back(event);
}

std::string pathOf(int fd)
{
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink() writes no terminating zero, so the string is built from the returned length; a
    // failure gives -1 and the text falls back to, say, "fd 7".
    const ssize_t length = readlink(link, path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : "fd " + std::to_string(fd);
}

}  // namespace

namespace sync_log {

void start()
{
    std::lock_guard<std::mutex> hold(lock);
    noted.clear();
    noting = true;
}

void stop()
{
    std::lock_guard<std::mutex> hold(lock);
    // The list stays readable through events() until the next start() clears it.
    noting = false;
}

std::vector<std::string> events()
{
    std::lock_guard<std::mutex> hold(lock);
    return noted;
}

}  // namespace sync_log

extern "C" int fsync(int fd)
{
    // Noted before the call, so a failed flush is listed too and errno stays as syscall() left it.
    note("sync " + pathOf(fd));
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd)
{
    note("sync " + pathOf(fd));
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}

extern "C" int rename(const char* from, const char* to)
{
    note(std::string("rename ") + from + " " + to);
    // With AT_FDCWD on both sides, relative names resolve against the working directory, as
    // rename() does.
    return static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}
