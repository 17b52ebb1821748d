// End-to-end test harness: private Xvfb, the program under test, xdotool
// for the person's actions, and Xlib for the window's title, size and pixels.
#include "tests/app/x_harness.h"

#include "tests/app/hang_report.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Seconds on the monotonic clock. Its zero point is arbitrary, so only the difference between two
// calls has a meaning, and setting the system's time does not stretch or shorten a deadline.
double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Runs xdotool with the given arguments on the server's display and waits.
void xdotool(const XServer& server, const std::string& arguments)
{
    // A server that stops answering fails the action in 30 s instead of
    // holding the test up until its time limit.
    const std::string command =
        "DISPLAY=" + server.display + " timeout 30 xdotool " + arguments + " >/dev/null 2>&1";
    // A named object, so that it lasts until the function returns and spans the whole command; an
    // unnamed temporary would be gone before the command ran.
    const HarnessAction action("xdotool " + arguments);
    // A failure is only printed, and no caller is told: a test notices it by the window not
    // reacting. A command cut off by timeout also ends non-zero and is printed here.
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "x_harness: failed: %s\n", command.c_str());
}

// Xlib's default handler ends the process on a protocol error. With this one the failing call
// returns its own failure value instead, which the callers check.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// The file as it stands now, so it can be read while its writer is still running. A file that
// cannot be opened gives an empty string.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Depth first: each child's own title is compared before its descendants are searched, and the
// first exact match ends the search. The window passed as root is not compared itself. A window
// that vanishes during the walk counts as a branch without a match, and 0 means nothing was found.
Window searchTree(Display* display, Window root, const std::string& title)
{
    Window parent, rootReturn;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (title == name) found = children[i];
            XFree(name);
        }
        if (found == 0) found = searchTree(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Ends a child sent SIGTERM: waits for it up to `graceSeconds`, and if it is
// still there says what it is doing and kills it. Its exit status.
int endChild(pid_t pid, const std::string& name, double graceSeconds)
{
    int status = 0;
    {
        const HarnessAction action("waiting for " + name + " to end after SIGTERM");
        // waitpid has no time limit of its own, so it is asked without blocking every 0.05 s until
        // the deadline.
        for (const double end = now() + graceSeconds; now() < end; sleepSeconds(0.05))
            if (waitpid(pid, &status, WNOHANG) == pid) return status;
    }
    // The report has to come before SIGKILL, while there is still a process to describe.
    std::fprintf(stderr, "x_harness: %s (pid %d) did not end within %.0f s of SIGTERM\n%s", name.c_str(),
                 static_cast<int>(pid), graceSeconds, hangReport().c_str());
    kill(pid, SIGKILL);
    const HarnessAction action("waiting for " + name + " to end after SIGKILL");
    // This wait may block, since SIGKILL cannot be caught or ignored. It also reaps the child,
    // which would otherwise stay as a zombie.
    waitpid(pid, &status, 0);
    return status;
}

// A child started here dies with the test that started it: a test killed
// on its time limit must not leave its X server and program running.
void dieWithParent(pid_t parent)
{
    // The order matters. A parent that died before this call sends no signal any more, so its pid
    // is compared afterwards: if the child has been given another parent, it leaves at once. The
    // setting stays in force across the exec that follows.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(125);
}

}  // namespace

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Returns true only with a display name and an open connection in `server`; otherwise `error` says
// why. Failures after the fork go through stopXServer, so no child is left behind.
bool startXServer(XServer& server, std::string& error)
{
    int fds[2];
    // Read before the fork: a child that asked for its parent's pid later might already see a
    // different one.
    const pid_t parent = getpid();
    if (pipe(fds) != 0) {
        error = "pipe failed";
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        error = "fork failed";
        return false;
    }
    if (pid == 0) {
        dieWithParent(parent);
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        // The pipe's write end stays open across the exec, as pipe() does not mark it
        // close-on-exec, and Xvfb is told its number as text.
        const std::string fd = std::to_string(fds[1]);
        // -noreset: the server keeps going when its last client leaves,
        // instead of resetting while the next one connects.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        // Reached only when the exec failed. _exit skips the exit handlers and the buffered output
        // that the child copied from the test process.
        _exit(127);
    }
    // While the parent held this end open, reading could never report end of file, and an Xvfb
    // that failed at once would cost the full 30 s.
    close(fds[1]);
    server.pid = pid;
    watchProcess("Xvfb", pid);
    // Xvfb writes its display number once it accepts connections; one that
    // has not within 30 s is taken as failed to start.
    std::string number;
    bool named = false, ended = false;
    {
        const HarnessAction action("waiting for Xvfb to name its display");
        pollfd pipeEnd{fds[0], POLLIN, 0};
        char c;
        for (const double end = now() + 30.0; !named && !ended && now() < end;) {
            // Slices of 100 ms let the loop look at its deadline again. A wait interrupted by a
            // signal is simply repeated.
            const int ready = poll(&pipeEnd, 1, 100);
            if (ready < 0 && errno != EINTR) ended = true;
            if (ready <= 0) continue;
            // poll also wakes up when the other end is closed, and read then returns 0. Reading
            // byte by byte stops exactly at the newline: "99" and a newline leave "99" in
            // `number`, which becomes display ":99".
            if (read(fds[0], &c, 1) != 1)
                ended = true;  // it closed the pipe: it has ended
            else if (c == '\n')
                named = true;
            else
                number += c;
        }
    }
    close(fds[0]);
    // Digits without the closing newline are not used, as the number may be incomplete; a newline
    // without digits is a failure too.
    if (!named || number.empty()) {
        error = ended || named ? "Xvfb ended without naming its display (is it installed?)"
                               : "Xvfb did not name its display within 30 s";
        stopXServer(server);
        return false;
    }
    server.display = ":" + number;
    server.connection = XOpenDisplay(server.display.c_str());
    if (server.connection == nullptr) {
        error = "cannot connect to Xvfb on " + server.display;
        stopXServer(server);
        return false;
    }
    XSetErrorHandler(ignoreXErrors);  // windows may vanish while we look at them
    return true;
}

// Also cleans up after a start that got only part of the way: each part is ended only if it exists
// and is then reset, so a second call does nothing.
void stopXServer(XServer& server)
{
    // The connection is closed while the server still runs. Xlib ends the whole process when it
    // finds its server gone.
    if (server.connection != nullptr) XCloseDisplay(server.connection);
    server.connection = nullptr;
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        endChild(server.pid, "Xvfb", 20.0);
        watchProcess("Xvfb", -1);
    }
    server.pid = -1;
}

// Output goes to temporary files rather than pipes, so the program cannot stall on a full pipe
// that nobody reads, and its text is still there after it ends. The files are left for the caller
// to remove.
Program startProgram(const XServer& server, const std::string& path, const std::string& workingDir, bool keepStdout)
{
    Program program;
    // mkstemp writes the name it chose over the X's, so this must be a writable array, and the
    // path is taken from it after the call.
    char pattern[] = "/tmp/x_harness_stderr.XXXXXX";
    const int errFd = mkstemp(pattern);
    program.stderrPath = pattern;
    int outFd = -1;
    if (keepStdout) {
        char outPattern[] = "/tmp/x_harness_stdout.XXXXXX";
        outFd = mkstemp(outPattern);
        program.stdoutPath = outPattern;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        dieWithParent(parent);
        // The directory changes before the exec, so a relative program path would be looked up
        // from `workingDir`. Exit code 126 means the directory could not be entered, 127 that the
        // program could not be run.
        if (chdir(workingDir.c_str()) != 0) _exit(126);
        setenv("DISPLAY", server.display.c_str(), 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(outFd >= 0 ? outFd : null, 1);
        dup2(errFd, 2);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(errFd);
    if (outFd >= 0) close(outFd);
    program.pid = pid;
    watchProcess("the program", pid);
    return program;
}

// Asking also reaps: the first call after the end stores the raw wait status and sets the pid to
// -1. The system may reuse a reaped pid, so it must not be signalled later.
bool programRunning(Program& program)
{
    if (program.pid <= 0) return false;
    int status = 0;
    if (waitpid(program.pid, &status, WNOHANG) == program.pid) {
        program.exitStatus = status;
        program.pid = -1;
        return false;
    }
    return true;
}

void stopProgram(Program& program)
{
    // For a program that ended by itself, programRunning has already stored the exit status, and
    // it is kept.
    if (!programRunning(program)) return;
    kill(program.pid, SIGTERM);
    program.exitStatus = endChild(program.pid, "the program", 20.0);
    program.pid = -1;
    watchProcess("the program", -1);
}

std::string programStderr(const Program& program) { return fileText(program.stderrPath); }

std::string programStdout(const Program& program)
{
    return program.stdoutPath.empty() ? std::string() : fileText(program.stdoutPath);
}

// Each round searches the whole tree again, and a window with the right title but not yet viewable
// is not returned. At least one search is made even with a timeout of 0; the result is 0 when time
// runs out.
Window findWindow(XServer& server, const std::string& title, double timeoutSeconds)
{
    const double end = now() + timeoutSeconds;
    do {
        const Window found = searchTree(server.connection, DefaultRootWindow(server.connection), title);
        if (found != 0) {
            // Wait until it is on screen.
            XWindowAttributes attributes;
            if (XGetWindowAttributes(server.connection, found, &attributes) != 0 && attributes.map_state == IsViewable)
                return found;
        }
        sleepSeconds(0.05);
    } while (now() < end);
    return 0;
}

std::string windowTitle(XServer& server, Window window)
{
    char* name = nullptr;
    std::string title;
    if (XFetchName(server.connection, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// On failure `width` and `height` keep the values they had.
bool windowSize(XServer& server, Window window, int& width, int& height)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(server.connection, window, &attributes) == 0) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

Pixel Screenshot::at(int x, int y) const
{
    // Rows from the top, three bytes a pixel: at a width of 800, (5, 5) starts at byte (5 * 800 +
    // 5) * 3 = 12015. The point must lie inside the picture.
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
}

Screenshot screenshot(XServer& server, Window window)
{
    Screenshot picture;
    const HarnessAction action("a screenshot of the window (a round trip to the X server)");
    int width = 0, height = 0;
    // A failure returns a picture of width 0, which the waiting functions below treat as no
    // picture.
    if (!windowSize(server, window, width, height)) return picture;
    XImage* image = XGetImage(server.connection, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    // The 24-bit visual of Xvfb: 8 bits per channel under these masks.
    auto shiftOf = [](unsigned long mask) {
        // Counts the zero bits below the mask: 0xff0000 gives 16, 0x00ff00 gives 8 and 0x0000ff
        // gives 0. The test for 0 keeps an empty mask from looping forever.
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return shift;
    };
    const int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask), bs = shiftOf(image->blue_mask);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long value = XGetPixel(image, x, y);
            uint8_t* p = &picture.rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>((value & image->red_mask) >> rs);
            p[1] = static_cast<uint8_t>((value & image->green_mask) >> gs);
            p[2] = static_cast<uint8_t>((value & image->blue_mask) >> bs);
        }
    }
    XDestroyImage(image);
    return picture;
}

Screenshot waitForPicture(XServer& server, Window window, const std::function<bool(const Screenshot&)>& condition,
                          double timeoutSeconds, bool& held)
{
    const double end = now() + timeoutSeconds;
    Screenshot picture;
    do {
        picture = screenshot(server, window);
        // The condition is never handed an empty picture, so it may read pixels without checking
        // for one. After a timeout the last picture taken is returned, to help explain the
        // failure.
        if (picture.width > 0 && condition(picture)) {
            held = true;
            return picture;
        }
        sleepSeconds(0.05);
    } while (now() < end);
    held = false;
    return picture;
}

Screenshot waitForStillPicture(XServer& server, Window window, double stillSeconds, double timeoutSeconds, bool& held,
                               const std::function<Screenshot(const Screenshot&)>& prepare)
{
    auto take = [&] {
        Screenshot s = screenshot(server, window);
        // Stillness is judged on the prepared picture, so whatever `prepare` blanks out may go on
        // changing.
        return prepare && s.width > 0 ? prepare(s) : s;
    };
    const double end = now() + timeoutSeconds;
    Screenshot last = take();
    double since = now();
    do {
        sleepSeconds(0.05);
        Screenshot next = take();
        // Any difference, or a screenshot that failed, starts the still period again: with 1.0 s
        // asked for, a change after 0.9 s means waiting another full second.
        if (next.width == 0 || next.width != last.width || next.height != last.height || next.rgb != last.rgb) {
            last = std::move(next);
            since = now();
        } else if (now() - since >= stillSeconds) {
            held = true;
            return last;
        }
    } while (now() < end);
    held = false;
    return last;
}

void movePointer(const XServer& server, Window window, int x, int y)
{
    // No --sync: it waits forever when the pointer is already there.
    xdotool(server, "mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y));
    sleepSeconds(0.02);
}

void pressButton(const XServer& server, int button) { xdotool(server, "mousedown " + std::to_string(button)); }

void releaseButton(const XServer& server, int button) { xdotool(server, "mouseup " + std::to_string(button)); }

// The pointer goes first because the button press names no window and lands wherever the pointer
// is.
void click(const XServer& server, Window window, int x, int y, int button, double holdSeconds)
{
    movePointer(server, window, x, y);
    pressButton(server, button);
    sleepSeconds(holdSeconds);
    releaseButton(server, button);
}

void drag(const XServer& server, Window window, int button, int fromX, int fromY, int toX, int toY, int steps,
          double stepSeconds)
{
    movePointer(server, window, fromX, fromY);
    pressButton(server, button);
    sleepSeconds(stepSeconds);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps the integer steps even and ends exactly on the target:
        // 300 to 700 in 8 steps gives 350, 400 and so on up to 700. With 0 steps the loop is
        // skipped and nothing is divided.
        movePointer(server, window, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
        sleepSeconds(stepSeconds);
    }
    releaseButton(server, button);
}

// No window is named here, so the key goes to whatever has the input focus.
void pressKey(const XServer& server, const std::string& keyName, double holdSeconds)
{
    xdotool(server, "keydown " + keyName);
    sleepSeconds(holdSeconds);
    xdotool(server, "keyup " + keyName);
}

// x1 and y1 are exclusive, and the area is clipped to the picture: one entirely outside, or an
// empty picture, counts 0.
int countPixels(const Screenshot& picture, int x0, int y0, int x1, int y1, const std::function<bool(Pixel)>& test)
{
    int count = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, picture.height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, picture.width); ++x) count += test(picture.at(x, y)) ? 1 : 0;
    }
    return count;
}

double differingShare(const Screenshot& a, const Screenshot& b, int x0, int y0, int x1, int y1, int tolerance)
{
    int differing = 0, total = 0;
    for (int y = std::max(y0, 0); y < std::min({y1, a.height, b.height}); ++y) {
        for (int x = std::max(x0, 0); x < std::min({x1, a.width, b.width}); ++x) {
            const Pixel p = a.at(x, y), q = b.at(x, y);
            // One channel beyond the tolerance is enough. With a tolerance of 30, a difference of
            // 30 still counts as equal and 31 does not; with 0 the pixels must match exactly.
            differing +=
                (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance || std::abs(p.b - q.b) > tolerance)
                    ? 1
                    : 0;
            ++total;
        }
    }
    // The share is of the pixels compared, after clipping to both pictures. With none in common it
    // is 0.0, the same value as for identical pictures.
    return total == 0 ? 0.0 : static_cast<double>(differing) / total;
}
