// Preloaded (LD_PRELOAD) into the frame saver of the kill test: every write
// to a file, through the POSIX call or through stdio's, is cut into slices
// of 4 KB with a pause of 0.2 ms before each. Saving a frame then takes
// tens of milliseconds, most of them in the middle of writing its file, so
// that a SIGKILL at a random moment most likely lands there.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr size_t SLICE_BYTES = 4096;

void waitABit() {
    timespec wait{0, 200 * 1000};
    nanosleep(&wait, nullptr);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const Write realWrite = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    if (fd > 2) {  // not the standard streams
        waitABit();
        if (size > SLICE_BYTES) size = SLICE_BYTES;  // a short write, which a writer must go on from
    }
    return realWrite(fd, data, size);
}

extern "C" size_t fwrite(const void* data, size_t size, size_t count, FILE* file) {
    using Fwrite = size_t (*)(const void*, size_t, size_t, FILE*);
    static const Fwrite realFwrite = reinterpret_cast<Fwrite>(dlsym(RTLD_NEXT, "fwrite"));
    if (file == stdout || file == stderr || size == 0) return realFwrite(data, size, count, file);
    const auto* bytes = static_cast<const char*>(data);
    const size_t total = size * count;
    size_t done = 0;
    while (done < total) {
        waitABit();
        const size_t slice = total - done < SLICE_BYTES ? total - done : SLICE_BYTES;
        const size_t written = realFwrite(bytes + done, 1, slice, file);
        done += written;
        if (written < slice) break;
    }
    return done / size;
}
