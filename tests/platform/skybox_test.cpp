// Tests of the sky-box pictures in images/: six square faces of one size in
// small files, read through the image layer as the program reads them; faces
// that meet without seams when OpenGL looks them up as one cube map; and
// pictures that are what the generator paints today.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/image.h"
#include "tests/support/temp_folder.h"

namespace {

// Face index i is loaded into GL_TEXTURE_CUBE_MAP_POSITIVE_X + i.
const char* const FACE_FILES[6] = {"forest_left.jpg",   "forest_right.jpg", "forest_top.jpg",
                                   "forest_bottom.jpg", "forest_back.jpg",  "forest_front.jpg"};

struct Texel {
    int face, col, row;
};

// The face and texel that OpenGL samples for a direction: the major axis
// picks the face, and (sc, tc) / |ma| from the cube-map table give s and t,
// with t = 0 at the first row of the uploaded picture.
Texel cubeTexel(const double d[3], int size)
{
    const double ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    int face;
    double sc, tc, ma;
    if (ax >= ay && ax >= az) {
        face = d[0] > 0 ? 0 : 1;
        sc = d[0] > 0 ? -d[2] : d[2];
        tc = -d[1];
        ma = ax;
    } else if (ay >= az) {
        face = d[1] > 0 ? 2 : 3;
        sc = d[0];
        tc = d[1] > 0 ? d[2] : -d[2];
        ma = ay;
    } else {
        face = d[2] > 0 ? 4 : 5;
        sc = d[2] > 0 ? d[0] : -d[0];
        tc = -d[1];
        ma = az;
    }
    auto texel = [size](double c) {
        const int i = static_cast<int>(std::floor((c + 1) / 2 * size));
        return i < 0 ? 0 : (i >= size ? size - 1 : i);
    };
    return {face, texel(sc / ma), texel(tc / ma)};
}

class SkyBox : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (int i = 0; i < 6; ++i) faces[i] = open(IMAGES_DIR, i);
    }
    static void TearDownTestSuite()
    {
        for (CorImage*& face : faces) {
            if (face) face->release();
            face = nullptr;
        }
    }
    static CorImage* open(const std::string& dir, int index)
    {
        CorImage* image = CorOpenImage((dir + "/" + FACE_FILES[index]).c_str(), COR_FF_JPEG);
        return image ? CorConvertImage(image, COR_PF_R8G8B8) : nullptr;
    }
    static const uint8_t* pixel(const CorImage* image, int col, int row)
    {
        return static_cast<const uint8_t*>(image->getPixels()) +
               (static_cast<size_t>(row) * image->getWidth() + col) * 3;
    }
    static CorImage* faces[6];
};

CorImage* SkyBox::faces[6] = {};

TEST_F(SkyBox, SixSquareFacesOfOneSizeInSmallFiles)
{
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(FACE_FILES[i]);
        ASSERT_NE(faces[i], nullptr) << CorLastError();
        EXPECT_EQ(faces[i]->getWidth(), 512);
        EXPECT_EQ(faces[i]->getHeight(), 512);
        struct stat status {};
        ASSERT_EQ(stat((std::string(IMAGES_DIR) + "/" + FACE_FILES[i]).c_str(), &status), 0);
        EXPECT_LT(status.st_size, 150 * 1024);
    }
}

// Along each of the cube's 12 edges, the texels on either side of it (half a
// texel from the edge, one texel apart) must show the same colour, up to JPEG
// noise: about 1 to 2.5 levels on average here. A face turned or mirrored
// puts other parts of the scene there, 6 levels off at the least (the even
// meadow) and 25 to 100 where sky, hills and trees meet.
TEST_F(SkyBox, AdjacentFacesMeetWithoutSeams)
{
    for (CorImage* face : faces) ASSERT_NE(face, nullptr);
    const int size = faces[0]->getWidth();
    const double inside = 1 - 1.0 / size;
    for (int along = 0; along < 3; ++along) {
        const int b = (along + 1) % 3, c = (along + 2) % 3;
        for (double signB : {-1.0, 1.0}) {
            for (double signC : {-1.0, 1.0}) {
                double total = 0;
                Texel t1{}, t2{};
                for (int i = 0; i < size; ++i) {
                    double onB[3], onC[3];
                    onB[along] = onC[along] = -1 + (2 * i + 1.0) / size;
                    onB[b] = signB;
                    onB[c] = signC * inside;
                    onC[b] = signB * inside;
                    onC[c] = signC;
                    t1 = cubeTexel(onB, size);
                    t2 = cubeTexel(onC, size);
                    ASSERT_NE(t1.face, t2.face);
                    const uint8_t* p1 = pixel(faces[t1.face], t1.col, t1.row);
                    const uint8_t* p2 = pixel(faces[t2.face], t2.col, t2.row);
                    int difference = 0;
                    for (int k = 0; k < 3; ++k) difference += std::abs(p1[k] - p2[k]);
                    total += difference / 3.0;
                }
                SCOPED_TRACE(std::string(FACE_FILES[t1.face]) + " / " + FACE_FILES[t2.face]);
                EXPECT_LT(total / size, 3.5);
            }
        }
    }
}

// The committed pictures must be the generator's current output, decoded
// colours within JPEG noise, so that changing the painting means committing
// the new pictures too.
TEST_F(SkyBox, CommittedPicturesAreTheGeneratorsOutput)
{
    const TempFolder folder("skybox_test");
    const std::string& dir = folder.path();
    ASSERT_EQ(std::system((std::string(SKYBOX_GENERATOR) + " " + dir + " >/dev/null").c_str()), 0);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(FACE_FILES[i]);
        ASSERT_NE(faces[i], nullptr);
        CorImage* fresh = open(dir, i);
        ASSERT_NE(fresh, nullptr) << CorLastError();
        ASSERT_EQ(fresh->getWidth(), faces[i]->getWidth());
        ASSERT_EQ(fresh->getHeight(), faces[i]->getHeight());
        const auto* a = static_cast<const uint8_t*>(fresh->getPixels());
        const auto* b = static_cast<const uint8_t*>(faces[i]->getPixels());
        const size_t bytes = static_cast<size_t>(fresh->getWidth()) * fresh->getHeight() * 3;
        int worst = 0;
        for (size_t k = 0; k < bytes; ++k) worst = std::max(worst, std::abs(a[k] - b[k]));
        EXPECT_LE(worst, 2);
        fresh->release();
    }
}

}  // namespace
