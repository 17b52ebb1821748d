// The settings a saved scene keeps beside the simulation: each comes back
// into another program's context; a name the program does not know is
// passed over, and a setting the file does not name stays as it is.
#include <gtest/gtest.h>

#include <memory>

#include "app/app_context.h"
#include "app/kept_settings.h"

namespace {

TEST(KeptSettings, ComeBackByNameAndLeaveTheRestAlone)
{
    auto saved = std::make_unique<AppContext>();
    saved->view.angleY = 37.5;
    saved->view.angleX = -12.25;
    saved->lab.springsShown = true;
    saved->lab.exportWithFrames = true;
    saved->lab.stepsPerSecond = 5;
    saved->lab.smoothSpheres = true;
    saved->lab.scene = 2;
    saved->lab.plotQuantity = 3;
    saved->lab.plotLog = true;
    saved->lab.colourBy = COLOUR_DENSITY;
    saved->stream.running = true;
    saved->stream.stepsToNextBurst = 3;
    saved->view.dragging = 1;  // the drag of the moment is not kept

    auto loaded = std::make_unique<AppContext>();
    std::vector<StateSetting> settings = keptSettings(*saved);
    settings.push_back({"lab.somethingNewer", 4.0});
    applyKeptSettings(*loaded, settings);
    EXPECT_EQ(loaded->view.angleY, 37.5);
    EXPECT_EQ(loaded->view.angleX, -12.25);
    EXPECT_TRUE(loaded->lab.springsShown);
    EXPECT_TRUE(loaded->lab.exportWithFrames);
    EXPECT_EQ(loaded->lab.stepsPerSecond, 5);
    EXPECT_TRUE(loaded->lab.smoothSpheres);
    EXPECT_EQ(loaded->lab.scene, 2);
    EXPECT_EQ(loaded->lab.plotQuantity, 3);
    EXPECT_TRUE(loaded->lab.plotLog);
    EXPECT_EQ(loaded->lab.colourBy, COLOUR_DENSITY);
    EXPECT_TRUE(loaded->stream.running);
    EXPECT_EQ(loaded->stream.stepsToNextBurst, 3u);
    EXPECT_EQ(loaded->view.dragging, 0);

    // A file naming only the view: the Lab keeps what it has.
    applyKeptSettings(*loaded, {{"view.angleY", 90.0}});
    EXPECT_EQ(loaded->view.angleY, 90.0);
    EXPECT_EQ(loaded->view.angleX, -12.25);
    EXPECT_EQ(loaded->lab.stepsPerSecond, 5);
}

}  // namespace
