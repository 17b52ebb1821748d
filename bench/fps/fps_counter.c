/* Frames-per-second counter for the real program, loaded with LD_PRELOAD:
 * it stands in for glutSwapBuffers, counts the calls, hands each one on to
 * GLUT, and prints the rate to stderr once a second ("fps 54.8"). The
 * program itself is unchanged and needs no option for it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

static double seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void glutSwapBuffers(void)
{
    static void (*realSwap)(void) = NULL;
    static long frames = 0;
    static double start = 0.0;
    if (realSwap == NULL) {
        realSwap = (void (*)(void))dlsym(RTLD_NEXT, "glutSwapBuffers");
        if (realSwap == NULL) {
            fprintf(stderr, "fps_counter: glutSwapBuffers not found\n");
            return;
        }
    }
    realSwap();
    const double now = seconds();
    if (start == 0.0) start = now;
    ++frames;
    if (now - start >= 1.0) {
        fprintf(stderr, "fps %.1f\n", (double)frames / (now - start));
        frames = 0;
        start = now;
    }
}
