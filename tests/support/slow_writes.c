/* Slows down every write to a regular file, for the tests that kill a
 * process while it writes pictures: loaded with LD_PRELOAD, it stands in for
 * write() and fwrite(), cuts each write into slices of 4 KB and waits 0.2 ms
 * before each one. Writing a frame then takes tens of milliseconds, most of
 * them in the middle of its file, so that a SIGKILL at a random moment most
 * likely lands there. A short write() is allowed by POSIX, and a writer must
 * go on from it. Writes to anything but a regular file (the X connection,
 * a pipe on stdout) pass at full speed. The program itself is unchanged and
 * needs no option. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const size_t SLICE_BYTES = 4096;

static int isRegularFile(int fd)
{
    struct stat status;
    return fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

static void waitABit(void)
{
    const struct timespec wait = {0, 200 * 1000};
    nanosleep(&wait, NULL);
}

ssize_t write(int fd, const void* data, size_t size)
{
    static ssize_t (*realWrite)(int, const void*, size_t) = NULL;
    if (realWrite == NULL) realWrite = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (isRegularFile(fd)) {
        waitABit();
        if (size > SLICE_BYTES) size = SLICE_BYTES;
    }
    return realWrite(fd, data, size);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* file)
{
    static size_t (*realFwrite)(const void*, size_t, size_t, FILE*) = NULL;
    if (realFwrite == NULL) realFwrite = (size_t(*)(const void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fwrite");
    if (size == 0 || !isRegularFile(fileno(file))) return realFwrite(data, size, count, file);
    const char* bytes = (const char*)data;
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
