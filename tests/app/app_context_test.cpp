// The program's context is handed in before any window callback runs; a
// callback that ran before would work on nothing, and the build the tests
// run in stops it with a line saying so.
#include <gtest/gtest.h>

#include "app/app_context.h"

namespace {

TEST(AppContextDeathTest, ACallbackBeforeTheContextStopsWithAMessage)
{
#ifdef NDEBUG
    GTEST_SKIP() << "built without asserts";
#else
    setActiveContext(nullptr);
    EXPECT_DEATH(activeContext(), "activeContext: a window callback ran before main\\(\\) handed in");
    AppContext context;
    setActiveContext(&context);
    EXPECT_EQ(&activeContext(), &context);
    setActiveContext(nullptr);
#endif
}

}  // namespace
