// Test support: what a piece of drawing code sends to OpenGL, caught with
// OpenGL's feedback mode after transformation, lighting and texture-
// coordinate generation, and mapped back to world coordinates.
#pragma once

#include <GL/gl.h>

#include <functional>
#include <vector>

struct FeedbackVertex {
    float x, y, z;     // world coordinates (see useWorldView)
    float r, g, b, a;  // colour after lighting
    float s, t, p, q;  // texture coordinates after generation
};

struct FeedbackPrimitive {
    GLenum token;  // GL_POINT_TOKEN, GL_LINE_TOKEN (or its reset form), GL_POLYGON_TOKEN
    std::vector<FeedbackVertex> vertices;
};

// A parallel view of the box |x|, |y|, |z| <= 3 with the modelview matrix at
// the identity, so that feedback's window coordinates map back to the world.
void useWorldView();

// Runs `draw` in feedback mode and returns its primitives, in world coordinates.
std::vector<FeedbackPrimitive> captureFeedback(const std::function<void()>& draw);

// The primitives of one kind: lines (both tokens) or polygons.
std::vector<FeedbackPrimitive> onlyLines(const std::vector<FeedbackPrimitive>& all);
std::vector<FeedbackPrimitive> onlyPolygons(const std::vector<FeedbackPrimitive>& all);
