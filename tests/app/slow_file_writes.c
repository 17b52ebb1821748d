/* Slows down every write to a regular file, for the test that kills the
 * program while it records: loaded with LD_PRELOAD, it stands in for
 * write() and fwrite(), sleeps a few milliseconds, and hands the call on to
 * the C library. A recorded frame then takes long enough to write that a
 * kill at a random moment most often lands in the middle of a file. Writes
 * to anything but a regular file (the X connection, stdout to a pipe) pass
 * at full speed. The program itself is unchanged and needs no option. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const long DELAY_NANOSECONDS = 4 * 1000 * 1000;

static void delayIfRegularFile(int fd)
{
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
    const struct timespec delay = {0, DELAY_NANOSECONDS};
    nanosleep(&delay, NULL);
}

ssize_t write(int fd, const void* data, size_t size)
{
    static ssize_t (*realWrite)(int, const void*, size_t) = NULL;
    if (realWrite == NULL) realWrite = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    delayIfRegularFile(fd);
    return realWrite(fd, data, size);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* file)
{
    static size_t (*realFwrite)(const void*, size_t, size_t, FILE*) = NULL;
    if (realFwrite == NULL) realFwrite = (size_t(*)(const void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fwrite");
    delayIfRegularFile(fileno(file));
    return realFwrite(data, size, count, file);
}
