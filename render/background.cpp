// The background behind the scene, drawn from a copy. The quad covers most or
// all of the window with a magnified, linearly filtered picture, which costs
// Mesa's software renderer several milliseconds a frame on two cores; yet for
// one window size it gives the same pixels in every frame, since it is drawn
// in eye coordinates before the camera moves. So the first frame draws it as
// usual and keeps a copy of the window's colour in a framebuffer of its own,
// and each later frame copies that colour into place. The quad writes no depth
// (the picture lies behind the whole scene), so the depth is simply cleared.
// The copy is made again whenever what it depends on changes: the viewport,
// the projection, the clear colour or the picture.
#define GL_GLEXT_PROTOTYPES
#include "render/background.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "render/scene_setup.h"

namespace {

struct BackgroundCopy {
    GLuint framebuffer = 0, colour = 0;
    GLint viewport[4] = {};
    GLfloat projection[16] = {};
    GLfloat clearColour[4] = {};
    GLuint texture = 0;
};
BackgroundCopy copy;

// What the picture drawn depends on, as the frame has it now.
struct Setting {
    GLint viewport[4];
    GLfloat projection[16];
    GLfloat clearColour[4];
};

Setting currentSetting()
{
    Setting s;
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColour);
    return s;
}

bool copyMatches(const Setting& s)
{
    return copy.framebuffer != 0 && copy.texture == backgroundTexture &&
           std::memcmp(copy.viewport, s.viewport, sizeof s.viewport) == 0 &&
           std::memcmp(copy.projection, s.projection, sizeof s.projection) == 0 &&
           std::memcmp(copy.clearColour, s.clearColour, sizeof s.clearColour) == 0;
}

// Clears the window and draws the background quad into it, as a frame
// without the copy does, then copies the viewport's colour into the copy's
// own framebuffer: the copy holds exactly the window's pixels (drawn into a
// framebuffer of its own, the quad's filtered picture can round a few pixels
// apart). False, with the frame drawn all the same, when the framebuffer
// cannot be had.
bool drawAndCopy(const Setting& s)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawBackgroundQuad();
    const GLsizei width = s.viewport[2], height = s.viewport[3];
    if (width <= 0 || height <= 0) return false;
    releaseBackgroundCopy();
    glGenFramebuffers(1, &copy.framebuffer);
    glGenRenderbuffers(1, &copy.colour);
    glBindRenderbuffer(GL_RENDERBUFFER, copy.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy.framebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, copy.colour);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        glPushAttrib(GL_SCISSOR_BIT | GL_PIXEL_MODE_BIT);
        glDisable(GL_SCISSOR_TEST);
        glReadBuffer(GL_BACK);
        glBlitFramebuffer(s.viewport[0], s.viewport[1], s.viewport[0] + width, s.viewport[1] + height, 0, 0, width,
                          height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glPopAttrib();
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (!complete) {
        releaseBackgroundCopy();
        return false;
    }
    std::memcpy(copy.viewport, s.viewport, sizeof s.viewport);
    std::memcpy(copy.projection, s.projection, sizeof s.projection);
    std::memcpy(copy.clearColour, s.clearColour, sizeof s.clearColour);
    copy.texture = backgroundTexture;
    return true;
}

}  // namespace

void clearToBackground(int windowWidth, int windowHeight)
{
    if (backgroundTexture == 0) {  // no picture: nothing to copy
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    const Setting s = currentSetting();
    if (!copyMatches(s)) {  // the first frame of a setting: drawn, then kept
        drawAndCopy(s);
        return;
    }
    glPushAttrib(GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    // The copy covers the viewport; the window's colour beyond it (if the
    // viewport is smaller than the window) is cleared as usual.
    const bool wholeWindow =
        s.viewport[0] == 0 && s.viewport[1] == 0 && s.viewport[2] == windowWidth && s.viewport[3] == windowHeight;
    glClear(wholeWindow ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, copy.framebuffer);
    glBlitFramebuffer(0, 0, s.viewport[2], s.viewport[3], s.viewport[0], s.viewport[1], s.viewport[0] + s.viewport[2],
                      s.viewport[1] + s.viewport[3], GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPopAttrib();
    // What the quad leaves besides its pixels.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, backgroundTexture);
}

void releaseBackgroundCopy()
{
    if (copy.framebuffer != 0) glDeleteFramebuffers(1, &copy.framebuffer);
    if (copy.colour != 0) glDeleteRenderbuffers(1, &copy.colour);
    copy = BackgroundCopy{};
}
