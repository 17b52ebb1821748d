// Files that take their name only once complete (atomic_file.h): written to
// a temporary file in the same folder, then renamed, which on one file
// system replaces the name in one step.
#include "platform/atomic_file.h"

#include <fcntl.h>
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

}  // namespace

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

bool AtomicFile::commit()
{
    if (fd_ < 0) return fail("cannot write the file", EBADF);
    // Some file systems report a failed write only here. On Linux the file
    // is closed even when close() is interrupted.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return fail("cannot write the file", errno);
    if (!temporary_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0)
        return fail("cannot write the file", errno);
    temporary_.clear();
    return true;
}

void AtomicFile::abandon()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool writeFileAtomically(const char* path, const void* data, size_t size)
{
    AtomicFile file;
    return file.open(corFilePath(path)) && file.write(data, size) && file.commit();
}
