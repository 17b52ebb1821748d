// The program entry: the one window, its callbacks, the scene set-up, the
// control panel, and GLUT's event loop, which never returns. The program
// reads no option of its own; the command line is GLUT's.
#include <GL/glut.h>

#include "app/camera.h"
#include "app/frame.h"
#include "app/globals.h"
#include "render/scene_setup.h"
#include "ui/control_panel.h"

Simulation simulation;
ViewState viewState;

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);  // RGBA
    glutInitWindowSize(1024, 768);
    glutInitWindowPosition(0, 0);
    const int window = glutCreateWindow("Particle-based Viscoelastic Fluid Simulation");

    glutDisplayFunc(display);
    // Keyboard, special keys and mouse: the panel sees these first once it
    // routes them through its own handlers.
    glutKeyboardFunc(keyboard);
    glutSpecialFunc(nullptr);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);  // no passive motion
    glutReshapeFunc(reshape);

    initGraphics();
    createControlPanel(window);
    glutMainLoop();
    return 0;
}
