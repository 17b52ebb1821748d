// End-to-end test harness: a private X server, the real program started in
// it, and a person's actions on its window (pointer moves, button presses
// held across frames, drags, key presses) through xdotool, with screenshots
// of the window's real pixels read back through Xlib.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A private Xvfb (screen 1280 x 1024 x 24) on a display number it picks
// itself, so that test programs run side by side never share one.
struct XServer {
    pid_t pid = -1;
    std::string display;  // ":N"
    Display* connection = nullptr;
};

// Starts the server and connects to it; false (with `error` set) on failure.
bool startXServer(XServer& server, std::string& error);
void stopXServer(XServer& server);

// The program under test, its standard error kept in a file, and its
// standard output too when asked for.
struct Program {
    pid_t pid = -1;
    std::string stderrPath;
    std::string stdoutPath;  // empty when the output is thrown away
    int exitStatus = -1;     // set once it has ended
};

// Starts `path` in `workingDir` on the server's display; its standard output
// goes to a file of its own when `keepStdout` is set, else nowhere.
Program startProgram(const XServer& server, const std::string& path, const std::string& workingDir,
                     bool keepStdout = false);
bool programRunning(Program& program);
void stopProgram(Program& program);
std::string programStderr(const Program& program);
std::string programStdout(const Program& program);

// The top-level window whose title is exactly `title`, waiting for it to
// appear; 0 when none appears in time.
Window findWindow(XServer& server, const std::string& title, double timeoutSeconds);
std::string windowTitle(XServer& server, Window window);
bool windowSize(XServer& server, Window window, int& width, int& height);

struct Pixel {
    int r = 0, g = 0, b = 0;
};

// A picture of a window: rows top to bottom.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Pixel at(int x, int y) const;
};

Screenshot screenshot(XServer& server, Window window);

// Waits until `condition` holds on a fresh screenshot; returns the last
// screenshot taken, and sets `held` to whether the condition held in time.
Screenshot waitForPicture(XServer& server, Window window, const std::function<bool(const Screenshot&)>& condition,
                          double timeoutSeconds, bool& held);

// Waits until the picture (passed through `prepare` when given, which may
// black out what changes on its own) has stayed the same for `stillSeconds`:
// by then the frames that were due are drawn, even where they come a few a
// second. Returns the last screenshot taken, prepared, and sets `held` to
// whether it came to rest in time.
Screenshot waitForStillPicture(XServer& server, Window window, double stillSeconds, double timeoutSeconds, bool& held,
                               const std::function<Screenshot(const Screenshot&)>& prepare = nullptr);

// Pointer and keys, as a person would use them. Positions are in window
// pixels. A press is held for `holdSeconds` so that at least one frame sees it.
void movePointer(const XServer& server, Window window, int x, int y);
void pressButton(const XServer& server, int button);
void releaseButton(const XServer& server, int button);
void click(const XServer& server, Window window, int x, int y, int button, double holdSeconds = 0.2);
void drag(const XServer& server, Window window, int button, int fromX, int fromY, int toX, int toY, int steps = 10,
          double stepSeconds = 0.05);
void pressKey(const XServer& server, const std::string& keyName, double holdSeconds = 0.1);

void sleepSeconds(double seconds);

// Pixels of `picture` in the rectangle for which `test` holds.
int countPixels(const Screenshot& picture, int x0, int y0, int x1, int y1, const std::function<bool(Pixel)>& test);

// The share of pixels (0 to 1) in the rectangle that differ by more than
// `tolerance` in any channel between the two pictures.
double differingShare(const Screenshot& a, const Screenshot& b, int x0, int y0, int x1, int y1, int tolerance);
