// Tests that a file's name never holds a partial file: writes that fail
// (missing or unwritable folder, a directory at the name, a file size limit)
// leave the name as it was, an earlier good file included, and no temporary
// file; two writers of one name never mix their bytes; a device or pipe at
// the name is written into, not replaced; a program killed at random
// moments while saving frames leaves only whole PNG files under frame names;
// and the temporary files of programs that have ended are cleared, never
// those of a running one.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/image.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a folder, hidden ones included.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isDirectory(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A small noisy image to save: its file is some 10 KB.
CorImage* smallImage(uint8_t shade)
{
    std::vector<uint8_t> pixels = pattern(64, 48, 4);
    for (uint8_t& byte : pixels) byte ^= shade;
    return CorCreateImageWithPixels(64, 48, COR_PF_R8G8B8A8, pixels.data());
}

struct Outcome {
    bool written = false;
    std::string error;
    bool ran = true;  // false when the child could not give up root's rights
};

// Runs `write` in a child process that may not write where its user may
// not: root's rights are given up there (as user and group "nobody").
// Returns what it returned and CorLastError().
Outcome runWithoutRoot(const std::function<bool()>& write)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return Outcome{false, "no pipe", false};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const bool written = write();
        const std::string report = (written ? "1" : "0") + std::string(CorLastError());
        const ssize_t sent = ::write(pipeFds[1], report.data(), report.size());
        _exit(sent == static_cast<ssize_t>(report.size()) ? 0 : 4);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) return Outcome{false, "", false};
    return Outcome{report[0] == '1', report.substr(1), true};
}

class AtomicFileTest : public ::testing::Test {
protected:
    TempFolder folder{"atomic_file_test"};
    const std::string dir = folder.path();
};

TEST_F(AtomicFileTest, WritesTheWholeFileAndReplacesAnEarlierOne)
{
    const std::string path = dir + "/export.ply";
    const std::string first(100000, 'a');
    const std::string second = "ply\nformat ascii 1.0\nend_header\n";
    ASSERT_TRUE(writeFileAtomically(path.c_str(), first.data(), first.size())) << CorLastError();
    EXPECT_EQ(readFile(path), first);
    // '\' is taken as '/', as by every call of the image layer.
    ASSERT_TRUE(writeFileAtomically((dir + "\\export.ply").c_str(), second.data(), second.size())) << CorLastError();
    EXPECT_EQ(readFile(path), second);
    ASSERT_TRUE(writeFileAtomically(path.c_str(), nullptr, 0)) << CorLastError();
    EXPECT_EQ(readFile(path), "");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"export.ply"});
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheNameAsItWasAndNoTemporaryFile)
{
    // A good frame from an earlier recording, in a folder of its own for
    // the unwritable case.
    const std::string shots = dir + "/shots";
    ASSERT_EQ(mkdir(shots.c_str(), 0755), 0);
    const std::string good = shots + "/image00001.png";
    CorImage* image = smallImage(90);
    ASSERT_TRUE(CorSaveImage(good.c_str(), COR_FF_PNG, image)) << CorLastError();
    const std::string goodBytes = readFile(good);
    image->release();
    mkdir((dir + "/image00002.png").c_str(), 0755);

    using Write = std::function<bool(const std::string& path)>;
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
        Write write;
    };
    const auto saveImage = [](const std::string& path) {
        CorImage* other = smallImage(200);
        const bool saved = CorSaveImage(path.c_str(), COR_FF_PNG, other);
        other->release();
        return saved;
    };
    const auto writeBytes = [](const std::string& path) {
        const std::string bytes(5000, 'x');
        return writeFileAtomically(path.c_str(), bytes.data(), bytes.size());
    };
    // A file size limit makes the write fail part way, as a full disk would.
    const auto withSizeLimit = [](const Write& write) {
        return [write](const std::string& path) {
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit limit = saved;
            limit.rlim_cur = 1000;
            auto* previous = std::signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &limit);
            const bool written = write(path);
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
            return written;
        };
    };
    const Case cases[] = {
        {"missing folder, PNG", dir + "/missing/image00001.png", "No such file or directory", saveImage},
        {"missing folder, bytes", dir + "/missing/export.ply", "No such file or directory", writeBytes},
        {"a directory at the name, PNG", dir + "/image00002.png", "Is a directory", saveImage},
        {"a directory at the name, bytes", dir + "/image00002.png", "Is a directory", writeBytes},
        {"good file, overwrite cut short, PNG", good, "File too large", withSizeLimit(saveImage)},
        {"good file, overwrite cut short, bytes", good, "File too large", withSizeLimit(writeBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.write(c.path));
        const std::string error = CorLastError();
        EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(readFile(good) == goodBytes) << "the earlier good file was changed";
        EXPECT_TRUE(isDirectory(dir + "/image00002.png"));
        EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"image00002.png", "shots"}));
        EXPECT_EQ(namesIn(shots), std::vector<std::string>{"image00001.png"});
    }

    // A folder this user may not write in; root may write anywhere, so the
    // write runs in a child process that has given up root's rights.
    chmod(dir.c_str(), 0755);
    chmod(shots.c_str(), 0555);
    for (const Write& write : {Write(saveImage), Write(writeBytes)}) {
        const Outcome outcome = runWithoutRoot([&] { return write(good); });
        if (!outcome.ran) GTEST_SKIP() << "cannot give up root's rights to test an unwritable folder";
        EXPECT_FALSE(outcome.written);
        EXPECT_EQ(outcome.error, good + ": Permission denied");
        EXPECT_TRUE(readFile(good) == goodBytes) << "the earlier good file was changed";
        EXPECT_EQ(namesIn(shots), std::vector<std::string>{"image00001.png"});
    }
}

TEST_F(AtomicFileTest, TwoWritersOfOneNameNeverMixTheirBytes)
{
    const std::string path = dir + "/image00001.png";
    const size_t size = size_t{1} << 20;
    std::atomic<bool> failed{false};
    auto writer = [&](char fill) {
        const std::string bytes(size, fill);
        for (int i = 0; i < 20; ++i) {
            if (!writeFileAtomically(path.c_str(), bytes.data(), bytes.size())) failed = true;
        }
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    EXPECT_FALSE(failed);
    const std::string last = readFile(path);
    ASSERT_EQ(last.size(), size);
    EXPECT_TRUE(last == std::string(size, 'a') || last == std::string(size, 'b'));
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"image00001.png"});
}

TEST_F(AtomicFileTest, APipeAtTheNameIsWrittenIntoNotReplaced)
{
    const std::string path = dir + "/frames.png";
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream in(path, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    CorImage* image = smallImage(120);
    const bool saved = CorSaveImage(path.c_str(), COR_FF_PNG, image);
    image->release();
    reader.join();
    EXPECT_TRUE(saved) << CorLastError();
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(received.compare(1, 3, "PNG"), 0);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"frames.png"});
}

TEST_F(AtomicFileTest, KilledWhileSavingFramesLeavesOnlyWholeFramesUnderFrameNames)
{
    // What each frame's file holds: the rows top first, as RGB.
    std::vector<std::vector<uint8_t>> expected;
    for (int which = 0; which < 2; ++which) {
        const std::vector<uint8_t> bottomUp = killTestFrame(which);
        std::vector<uint8_t> rows;
        for (int y = KILL_TEST_HEIGHT - 1; y >= 0; --y) {
            for (int x = 0; x < KILL_TEST_WIDTH; ++x) {
                const uint8_t* p = &bottomUp[(static_cast<size_t>(y) * KILL_TEST_WIDTH + x) * 4];
                rows.insert(rows.end(), p, p + 3);
            }
        }
        expected.push_back(std::move(rows));
    }
    // The child's command and environment, made before fork().
    const std::string preload = std::string("LD_PRELOAD=") + SLOW_WRITE_SHIM;
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0) environment.push_back(*entry);
    }
    environment.push_back(const_cast<char*>(preload.c_str()));
    environment.push_back(nullptr);
    char* const arguments[] = {const_cast<char*>(FRAME_SAVER), const_cast<char*>(dir.c_str()), nullptr};

    const std::regex frameName("image[0-9]{5}\\.png");
    std::mt19937 random(20240601);
    // The moment is counted from the child's first file, not from its
    // start: a slow start (under a sanitizer, on a loaded machine) must not
    // make the kill land before anything is written.
    std::uniform_int_distribution<int> killAfterMs(0, 200);
    int killedMidWrite = 0;  // kills that left a temporary file behind
    size_t temporaryFiles = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<std::string> before = namesIn(dir);
        const pid_t child = fork();
        if (child == 0) {
            execve(FRAME_SAVER, arguments, environment.data());
            _exit(127);
        }
        ASSERT_GT(child, 0);
        for (int waited = 0; waited < 20000 && namesIn(dir) == before; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the frame saver ended by itself with status " << WEXITSTATUS(status);

        size_t temporaries = 0;
        for (const std::string& name : namesIn(dir)) {
            if (!std::regex_match(name, frameName)) {
                ++temporaries;
                continue;
            }
            SCOPED_TRACE(name);
            const StoredPng png = readStoredPng(dir + "/" + name);
            ASSERT_EQ(png.width, KILL_TEST_WIDTH) << "not a whole PNG file";
            EXPECT_TRUE(png.pixels == expected[0] || png.pixels == expected[1]);
        }
        if (temporaries > temporaryFiles) ++killedMidWrite;
        temporaryFiles = temporaries;
    }
    // Most kills land while a file is written; had none, the test tested nothing.
    EXPECT_GT(killedMidWrite, 0);
}

// A process number that no process has: a child that has ended and been
// waited for (its number is not given again at once).
pid_t endedProcess()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// A child that waits until it is killed, at the end of the test at the latest.
struct RunningProcess {
    pid_t pid = fork();
    RunningProcess()
    {
        if (pid == 0) {
            pause();
            _exit(0);
        }
    }
    ~RunningProcess() { end(); }
    void end()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

TEST_F(AtomicFileTest, TemporaryFilesOfEndedProgramsAreRemovedThoseOfRunningOnesStay)
{
    const std::string ended = std::to_string(endedProcess());
    RunningProcess sleeper;
    ASSERT_GT(sleeper.pid, 0);
    const std::string running = std::to_string(sleeper.pid), self = std::to_string(getpid());
    const std::vector<std::string> stale = {".image00148.png." + ended + "-147.partial",
                                            ".particles00002.ply." + ended + "-0.partial"};
    const std::vector<std::string> kept = {
        ".image00149.png." + running + "-3.partial",  // another program, still running
        ".image00150.png." + self + "-9.partial",     // this one's
        "image00148.png",
        ".image.png." + ended + ".partial",            // no write number
        ".image.png." + ended + "-x.partial",          // not a number
        ".image.png." + ended + "-1.partial.keep",     // not the temporary files' ending
        "image.png." + ended + "-1.partial",           // not hidden
    };
    for (const std::vector<std::string>* names : {&stale, &kept}) {
        for (const std::string& name : *names) std::ofstream(dir + "/" + name) << "part";
    }
    // A folder of that kind of name is no file to remove.
    ASSERT_EQ(mkdir((dir + "/.frames.png." + ended + "-2.partial").c_str(), 0777), 0);

    EXPECT_EQ(removeStaleTemporaryFiles(dir), 2);
    std::vector<std::string> expected = kept;
    expected.push_back(".frames.png." + ended + "-2.partial");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir), expected);
    EXPECT_EQ(removeStaleTemporaryFiles(dir), 0);
    EXPECT_EQ(removeStaleTemporaryFiles(dir + "/missing"), 0);

    sleeper.end();
    EXPECT_EQ(removeStaleTemporaryFiles(dir), 1) << "the program has ended: its file goes too";
}

}  // namespace
