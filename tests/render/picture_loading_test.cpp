// Where a picture is found: the first of the picture folders holding a file
// of its name gives it, an unusable file found first is reported rather than
// passed over, and a picture found nowhere is named by its full path, with
// '/' between the parts, together with every other place looked in. The
// folders themselves: the working directory's first, then the source tree,
// then the installed program's, each once and absolute.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/data_folders.h"
#include "platform/image.h"
#include "render/picture_loading.h"
#include "tests/render/gl_test_window.h"

namespace {

namespace fs = std::filesystem;

class PictureFolders : public ::testing::Test {
protected:
    void TearDown() override { setPictureFolders({}); }

    // Opens `name`; the image's width (0 when none) and what went to stderr.
    static int open(const char* name, std::string& messages)
    {
        ::testing::internal::CaptureStderr();
        CorImage* image = openPictureRGB(name, "the test", CorImageLimits());
        messages = ::testing::internal::GetCapturedStderr();
        const int width = image ? image->getWidth() : 0;
        if (image) image->release();
        return width;
    }

    ScratchDir dir;  // an empty images/ in a fresh working directory
    const std::string here = fs::current_path().string();
};

}  // namespace

TEST_F(PictureFolders, TheFirstFolderHoldingThePictureGivesIt)
{
    fs::create_directories("built/images");
    fs::create_directories("installed/images");
    writeJpeg("built/images/a.jpg", 16, 8, [](int, int) { return Rgb{200, 0, 0}; });
    writeJpeg("installed/images/a.jpg", 32, 8, [](int, int) { return Rgb{0, 200, 0}; });
    writeJpeg("installed/images/b.jpg", 48, 8, [](int, int) { return Rgb{0, 0, 200}; });
    writeJpeg("images/c.jpg", 64, 8, [](int, int) { return Rgb{9, 9, 9}; });
    writeJpeg("built/images/c.jpg", 16, 8, [](int, int) { return Rgb{9, 9, 9}; });
    setPictureFolders({here + "/images", here + "/built/images", here + "/installed/images"});

    std::string messages;
    EXPECT_EQ(open("a.jpg", messages), 16);  // not in the first: the second's
    EXPECT_EQ(open("b.jpg", messages), 48);  // only in the last
    EXPECT_EQ(open("c.jpg", messages), 64);  // in the first: that one
    EXPECT_EQ(messages, "");
}

TEST_F(PictureFolders, AnUnusableFileFoundFirstIsReportedNotPassedOver)
{
    fs::create_directories("built/images");
    writeTextFile("images/a.jpg", "not a picture");
    writeJpeg("built/images/a.jpg", 16, 8, [](int, int) { return Rgb{200, 0, 0}; });
    setPictureFolders({here + "/images", here + "/built/images"});
    std::string messages;
    EXPECT_EQ(open("a.jpg", messages), 0);
    EXPECT_EQ(messages.rfind("viscofluid: \"" + here + "/images/a.jpg\": cannot load the test picture: ", 0), 0u)
        << messages;
    EXPECT_EQ(messages.find("built"), std::string::npos) << messages;
}

TEST_F(PictureFolders, APictureFoundNowhereNamesEveryPlaceLookedInByItsFullPath)
{
    setPictureFolders({here + "/images", here + "/built/images", here + "/installed/images"});
    std::string messages;
    EXPECT_EQ(open("forest_left.jpg", messages), 0);
    EXPECT_EQ(messages, "viscofluid: \"" + here + "/images/forest_left.jpg\": cannot load the test picture: " +
                            "No such file or directory (nor " + here + "/built/images/forest_left.jpg, nor " + here +
                            "/installed/images/forest_left.jpg); going on without it\n");

    // Unset, the working directory's images folder alone, by its full path.
    setPictureFolders({});
    EXPECT_EQ(open("forest_top.jpg", messages), 0);
    EXPECT_EQ(messages, "viscofluid: \"" + here +
                            "/images/forest_top.jpg\": cannot load the test picture: No such file or directory; "
                            "going on without it\n");
    EXPECT_EQ(messages.find('\\'), std::string::npos);
}

TEST_F(PictureFolders, AreTheWorkingDirectorysThenTheSourceTreesThenTheInstalledOnesEachOnce)
{
    const std::string program = fs::read_symlink("/proc/self/exe").parent_path().parent_path().string();
    const std::string installed = program + "/share/viscofluid/images";
    EXPECT_EQ(dataFolders("images", "/some/source/tree/"),
              (std::vector<std::string>{here + "/images", "/some/source/tree/images", installed}));
    EXPECT_EQ(dataFolders("images", ""), (std::vector<std::string>{here + "/images", installed}));
    // Started in its source tree (reached by a link, too): listed once.
    EXPECT_EQ(dataFolders("images", here), (std::vector<std::string>{here + "/images", installed}));
    fs::create_directory_symlink(here, "link");
    EXPECT_EQ(dataFolders("images", here + "/link/./"), (std::vector<std::string>{here + "/images", installed}));
    EXPECT_EQ(dataFolders("images", here + "/a/../link"), (std::vector<std::string>{here + "/images", installed}));
}
