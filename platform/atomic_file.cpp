// Files that take their name only once complete (atomic_file.h): written to
// a temporary file in the same folder, then renamed, which on one file
// system replaces the name in one step.
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/image.h"
#include "platform/image_internal.h"

namespace {

// Numbers the temporary files of this process.
std::atomic<unsigned> temporaryFiles{0};

// The folder part of `path`, "." when it has none.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Flushes the folder's entries (a new name in it) to the disk. A file system
// that cannot flush a folder (EINVAL) keeps its names some other way.
int syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

// The process number of a temporary file's name ".NAME.PID-N.partial", or 0
// when the name is not one.
pid_t processOfTemporary(const std::string& name)
{
    const std::string suffix = ".partial";
    if (name.size() < 1 + suffix.size() || name[0] != '.' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string stem = name.substr(0, name.size() - suffix.size());  // ".NAME.PID-N"
    const size_t dash = stem.rfind('-');
    const size_t dot = stem.rfind('.', dash == std::string::npos ? std::string::npos : dash);
    if (dash == std::string::npos || dot == std::string::npos || dot == 0 || dash == dot + 1 ||
        dash + 1 == stem.size())
        return 0;
    const std::string pid = stem.substr(dot + 1, dash - dot - 1), number = stem.substr(dash + 1);
    for (const std::string* digits : {&pid, &number}) {
        if (digits->size() > 9 || digits->find_first_not_of("0123456789") != std::string::npos) return 0;
    }
    return static_cast<pid_t>(std::stol(pid));
}

// Whether a process of that number runs (or exists unreaped). One that
// exists but is not ours to signal (EPERM) runs too.
bool processRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

int removeStaleTemporaryFiles(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t pid = processOfTemporary(name);
        if (pid == 0 || pid == getpid() || processRuns(pid)) continue;
        const std::string path = folder + "/" + name;
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

bool syncFileToDisk(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0) error = errno;
        ::close(fd);
    }
    if (error == 0) error = syncFolder(folderOf(path));
    if (error == 0) return true;
    corSetError(path + ": cannot write the file to the disk (" + std::strerror(error) + ")");
    return false;
}

bool makeFolder(const std::string& folder, std::string& reason)
{
    if (mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return true;
    reason = "cannot create the folder " + folder + ": " + std::strerror(errno);
    return false;
}

bool AtomicFile::fail(const std::string& what, int error)
{
    abandon();
    corSetError(path_ + ": " +
                (what.empty() ? std::string(std::strerror(error)) : what + " (" + std::strerror(error) + ")"));
    return false;
}

bool AtomicFile::open(const std::string& path)
{
    abandon();
    path_ = path;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return fail("", EISDIR);
        if (!S_ISREG(status.st_mode)) {
            // A device or a pipe has no contents to keep and cannot be replaced.
            fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            return fd_ >= 0 || fail("", errno);
        }
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    if (name.empty()) return fail("", ENOENT);
    const std::string prefix = folder + "." + name + "." + std::to_string(getpid()) + "-";
    // A file of that name can only be left by an earlier process with this
    // process's number: take the next number.
    for (int attempt = 0;; ++attempt) {
        temporary_ = prefix + std::to_string(temporaryFiles++) + ".partial";
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) return true;
        const int error = errno;
        temporary_.clear();
        if (error != EEXIST || attempt == 100) return fail("", error);
    }
}

bool AtomicFile::write(const void* data, size_t size)
{
    if (fd_ < 0) return fail("cannot write the file", EBADF);
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return fail("cannot write the file", written < 0 ? errno : EIO);
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFile::commit(bool syncToDisk)
{
    if (fd_ < 0) return fail("cannot write the file", EBADF);
    // A device or a pipe has no contents of its own to flush.
    if (syncToDisk && !temporary_.empty() && ::fsync(fd_) != 0)
        return fail("cannot write the file to the disk", errno);
    // Some file systems report a failed write only here. On Linux the file
    // is closed even when close() is interrupted.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return fail("cannot write the file", errno);
    if (temporary_.empty()) return true;
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return fail("cannot write the file", errno);
    temporary_.clear();
    if (!syncToDisk) return true;
    const int error = syncFolder(folderOf(path_));
    if (error == 0) return true;
    corSetError(path_ + ": cannot write the folder's new name to the disk (" + std::strerror(error) + ")");
    return false;
}

void AtomicFile::abandon()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool writeFileAtomically(const char* path, const void* data, size_t size, bool syncToDisk)
{
    AtomicFile file;
    return file.open(corFilePath(path)) && file.write(data, size) && file.commit(syncToDisk);
}
