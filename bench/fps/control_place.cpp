// Where a control of the program's panel or Lab is, for scripts that drive
// the real program: prints the window pixel at the middle of the control
// with this label, or of item N of its list when N is given, as "X Y", from
// the toolkit's fixed layout (no window is opened). Exits with status 1 when
// there is no such control or item.
//
//   build/bench/fps/control_place LABEL [ITEM]
#include <cstdio>
#include <cstdlib>

#include "sim/simulation.h"
#include "ui/control_panel.h"
#include "ui/glui.h"
#include "ui/lab_window.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: control_place LABEL [ITEM]\n");
        return 2;
    }
    static Simulation unused;
    static ControlPanel panel;
    static LabSettings settings;
    static LabWindow lab;
    createControlPanel(panel, 1, unused, PanelActions{});
    createLabWindow(lab, 1, unused, settings, LabActions{});
    const int width = 1024, height = 768;
    const GLUI_Rect r = argc > 2 ? GLUI_Master.item_rect(argv[1], std::atoi(argv[2]), width, height)
                                 : GLUI_Master.control_rect(argv[1], width, height);
    if (r.empty()) {
        std::fprintf(stderr, "control_place: no control \"%s\"%s\n", argv[1], argc > 2 ? " with that item" : "");
        return 1;
    }
    std::printf("%d %d\n", r.centre_x(), r.centre_y());
    return 0;
}
