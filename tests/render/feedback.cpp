// Test support: OpenGL feedback mode, parsed into primitives in world
// coordinates under the parallel view of useWorldView.
#include "tests/render/feedback.h"

#include <stdexcept>

namespace {
// The viewport set by useWorldView and the inverse mapping in captureFeedback both use these
// sizes, so they must change together.
const int WIDTH = 1024;
const int HEIGHT = 768;
const float HALF = 3.0f;  // half the side of the viewed box
}  // namespace

void useWorldView()
{
    glViewport(0, 0, WIDTH, HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-HALF, HALF, -HALF, HALF, -HALF, HALF);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

std::vector<FeedbackPrimitive> captureFeedback(const std::function<void()>& draw)
{
    // Room for 4 << 20 = 4194304 floats. OpenGL wants the buffer named before feedback mode is
    // entered.
    std::vector<GLfloat> buffer(4 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative value if they did
    // not fit.
    const GLint used = glRenderMode(GL_RENDER);
    if (used < 0) throw std::runtime_error("feedback buffer overflow");

    // Window coordinates back to the world: the inverse of useWorldView's mapping.
    auto vertexAt = [&](GLint& i) {
        // In this format a vertex takes 12 floats: x, y, z, w, then four for colour and four for
        // texture; w at v[3] is not kept. Window x 768 gives (2 * 768 / 1024 - 1) * 3 = 1.5. Depth
        // runs from 0 at z = 3 to 1 at z = -3, hence the minus sign: depth 0.25 gives z = 1.5.
        const GLfloat* v = &buffer[i];
        i += 12;
        return FeedbackVertex{(2.0f * v[0] / WIDTH - 1.0f) * HALF,
                              (2.0f * v[1] / HEIGHT - 1.0f) * HALF,
                              -(2.0f * v[2] - 1.0f) * HALF,
                              v[4],
                              v[5],
                              v[6],
                              v[7],
                              v[8],
                              v[9],
                              v[10],
                              v[11]};
    };
    std::vector<FeedbackPrimitive> primitives;
    GLint i = 0;
    while (i < used) {
        const GLenum token = static_cast<GLenum>(buffer[i++]);
        FeedbackPrimitive primitive{token, {}};
        int count = 0;
        switch (token) {
        case GL_POINT_TOKEN:
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN: count = 1; break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN: count = 2; break;
        // A polygon's token is followed by its vertex count, which clipping can raise above that
        // of the polygon sent.
        case GL_POLYGON_TOKEN: count = static_cast<int>(buffer[i++]); break;
        // A pass-through marker carries one value and no vertices, so it is stepped over and
        // yields no primitive.
        case GL_PASS_THROUGH_TOKEN: ++i; continue;
        default: throw std::runtime_error("unknown feedback token");
        }
        for (int k = 0; k < count; ++k) primitive.vertices.push_back(vertexAt(i));
        primitives.push_back(primitive);
    }
    return primitives;
}

namespace {
// Keeps the drawing order. A kind with a single token is asked for by passing that token twice.
std::vector<FeedbackPrimitive> filter(const std::vector<FeedbackPrimitive>& all, GLenum a, GLenum b)
{
    std::vector<FeedbackPrimitive> out;
    for (const FeedbackPrimitive& p : all) {
        if (p.token == a || p.token == b) out.push_back(p);
    }
    return out;
}
}  // namespace

std::vector<FeedbackPrimitive> onlyLines(const std::vector<FeedbackPrimitive>& all)
{
    return filter(all, GL_LINE_TOKEN, GL_LINE_RESET_TOKEN);
}

std::vector<FeedbackPrimitive> onlyPolygons(const std::vector<FeedbackPrimitive>& all)
{
    return filter(all, GL_POLYGON_TOKEN, GL_POLYGON_TOKEN);
}
