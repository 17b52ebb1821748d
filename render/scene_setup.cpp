// Start-up OpenGL state of the main window and the static scene.
//
// One point light sits at the eye and moves with it; the current colour
// drives the diffuse reflectance, so the liquid and the obstacle only set a
// colour. The grid and the axes are display lists drawn unlit in every frame;
// the background picture is a 2-D texture shown on a quad far behind the scene.
// They live until releaseStaticScene (or the next build) deletes them.
#include "render/scene_setup.h"

#include <GL/glu.h>
#include <GL/glut.h>

#include "render/background.h"
#include "render/cube_map.h"
#include "render/picture_loading.h"

GLuint sceneListBase = 0;
GLuint backgroundTexture = 0;

namespace {

const char* const BACKGROUND_PICTURE = "forest_back.jpg";

void compileFloorGrid()
{
    glNewList(sceneListBase, GL_COMPILE);
    // Colour and lighting are saved in one push: Mesa 22 does not restore
    // the current colour when it was pushed alone and changed after a second,
    // inner push, so the grid's grey would outlive the list.
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glColor3f(0.8f, 0.8f, 0.8f);
    glBegin(GL_LINES);
    // A float counter stepped in double precision: 21 lines a family, the
    // last at 2.0000002.
    for (float x = -2.0f; x <= 2.001; x = static_cast<float>(x + 0.2)) {
        glVertex3f(x, 0.0f, -2.0f);
        glVertex3f(x, 0.0f, 2.0f);
    }
    for (float z = -2.0f; z <= 2.001; z = static_cast<float>(z + 0.2)) {
        glVertex3f(-2.0f, 0.0f, z);
        glVertex3f(2.0f, 0.0f, z);
    }
    glEnd();
    glPopAttrib();
    glEndList();
}

// One arrow along its local +z: a thin cylinder of length 0.5 and a cone
// whose tip lies 0.6 from the origin.
void arrow(GLUquadric* quadric)
{
    gluCylinder(quadric, 0.005, 0.005, 0.5, 8, 1);
    glTranslatef(0.0f, 0.0f, 0.5f);
    glutSolidCone(0.015, 0.1, 8, 1);
}

void compileAxes()
{
    glNewList(sceneListBase + 1, GL_COMPILE);
    glPushAttrib(GL_CURRENT_BIT);
    glPushAttrib(GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    GLUquadric* quadric = gluNewQuadric();
    glPushAttrib(GL_CURRENT_BIT);
    glColor3f(0.5f, 0.5f, 0.5f);
    glutSolidSphere(0.02, 8, 8);

    glPushMatrix();
    glColor3f(1.0f, 0.0f, 0.0f);
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);  // +x
    arrow(quadric);
    glPopMatrix();

    glPushMatrix();
    glColor3f(0.0f, 1.0f, 0.0f);
    glRotatef(90.0f, -1.0f, 0.0f, 0.0f);  // +y
    arrow(quadric);
    glPopMatrix();

    glPushMatrix();
    glColor3f(0.0f, 0.0f, 1.0f);  // +z
    arrow(quadric);
    glPopMatrix();

    glPopAttrib();
    glPopAttrib();
    glPopAttrib();
    glEndList();
    gluDeleteQuadric(quadric);  // the list holds the cylinders it made
}

// Loads the background picture into backgroundTexture, upright: the picture's
// top row ends at t = 1. Leaves backgroundTexture at 0 when it cannot.
void loadBackground()
{
    backgroundTexture = 0;
    CorImage* image = openPictureRGB(BACKGROUND_PICTURE, "the background", pictureLimits(GL_MAX_TEXTURE_SIZE));
    if (image == nullptr) return;
    CorFlipImage(image, COR_AXIS_X);  // bottom row first, as OpenGL expects

    glGenTextures(1, &backgroundTexture);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, backgroundTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);  // holds for the cube map too
    // Rows of 3-byte pixels are packed without padding: read them byte-aligned.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, image->getWidth(), image->getHeight(), 0, GL_RGB, GL_UNSIGNED_BYTE,
                 image->getPixels());
    glPopClientAttrib();
    glDisable(GL_TEXTURE_2D);
    image->release();
}

}  // namespace

void initGraphics(Simulation& simulation)
{
    glClearColor(0.35f, 0.35f, 0.35f, 1.0f);

    // Given at the identity, the light's position is the eye: it moves with the viewer.
    glLoadIdentity();
    const GLfloat lightPosition[] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat lightAmbient[] = {0.1f, 0.1f, 0.1f, 1.0f};
    const GLfloat lightDiffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat lightSpecular[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, lightSpecular);

    const GLfloat materialGrey[] = {0.9f, 0.9f, 0.9f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, materialGrey);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, materialGrey);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, materialGrey);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 60.0f);

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);

    simulation.allocateParticles();
    loadCubeMap();
    buildStaticScene();
}

void buildStaticScene()
{
    releaseStaticScene();  // a second build replaces the first
    sceneListBase = glGenLists(2);
    compileFloorGrid();
    compileAxes();
    loadBackground();
}

void releaseStaticScene()
{
    releaseBackgroundCopy();
    if (sceneListBase != 0) glDeleteLists(sceneListBase, 2);
    if (backgroundTexture != 0) glDeleteTextures(1, &backgroundTexture);
    sceneListBase = 0;
    backgroundTexture = 0;
}

void drawBackgroundQuad()
{
    if (backgroundTexture == 0) return;  // the picture could not be loaded
    // The picture lies behind the whole scene: the quad leaves the depth as
    // it was, so that nothing of the scene farther from the eye than the
    // quad (a large liquid, the far side of the tank, a view drawn back with
    // the wheel) is hidden by the sky.
    glPushAttrib(GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, backgroundTexture);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-5.0f, -5.0f, -8.1f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(5.0f, -5.0f, -8.1f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(5.0f, 5.0f, -8.1f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-5.0f, 5.0f, -8.1f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glPopAttrib();
}
