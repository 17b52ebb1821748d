// The one pointer through which GLUT's callbacks reach the program's context.
#include "app/app_context.h"

#include <cassert>

namespace {

AppContext* active = nullptr;

}  // namespace

void setActiveContext(AppContext* context) { active = context; }

AppContext& activeContext()
{
    assert(active && "activeContext: a window callback ran before main() handed in the program's context");
    return *active;
}
