// Sphere impostors in GLSL 1.20.
//
// A sphere of 8 x 8 facets costs the drawing thread about 128 lit triangles;
// a point sprite costs one vertex. The vertex program places one sprite
// over each sphere's silhouette (its size from the sphere's eye-space
// extent, so that spheres off the view's axis, which perspective stretches,
// are covered too). The fragment program casts the eye ray through its
// pixel onto the sphere, discards the pixels that miss it, lights the point
// it hits with light 0 and the front material as the fixed-function
// pipeline does (ambient of the light model and the light, diffuse from the
// current colour as colour material gives it, specular with a viewer at
// infinity), and writes that point's depth, so that the spheres meet each
// other, the floor grid, the obstacle and the surface where real spheres
// would.
#define GL_GLEXT_PROTOTYPES 1
#include "render/sphere_impostors.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/report.h"

namespace {

const char* const VERTEX_SOURCE = R"(#version 120
uniform float radius;
uniform float pixelScale;  // pixels per unit of height at eye distance 1
varying vec3 centre;       // eye space
varying vec4 colour;
void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    centre = eye.xyz / eye.w;
    colour = gl_Color;
    gl_Position = gl_ProjectionMatrix * eye;
    // Half the sprite: how far the silhouette reaches from the projected
    // centre, bounded by the sphere's nearest depth.
    float depth = -centre.z;
    float nearest = max(depth - radius, 1e-3);
    vec2 offset = abs(centre.xy);
    vec2 reach = (offset + radius) / nearest - offset / max(depth, 1e-3);
    gl_PointSize = 2.0 * pixelScale * max(reach.x, reach.y) + 2.0;
}
)";

const char* const FRAGMENT_SOURCE = R"(#version 120
uniform float radius;
uniform vec4 viewport;  // x, y, width, height
varying vec3 centre;
varying vec4 colour;
void main()
{
    // The eye ray through this pixel's centre.
    vec2 ndc = 2.0 * (gl_FragCoord.xy - viewport.xy) / viewport.zw - 1.0;
    vec4 onNear = gl_ProjectionMatrixInverse * vec4(ndc, -1.0, 1.0);
    vec3 ray = normalize(onNear.xyz / onNear.w);
    float b = dot(ray, centre);
    float c = dot(centre, centre) - radius * radius;
    float disc = b * b - c;
    if (disc < 0.0) discard;
    vec3 hit = (b - sqrt(disc)) * ray;
    vec3 normal = (hit - centre) / radius;

    vec3 toLight = gl_LightSource[0].position.xyz - hit * gl_LightSource[0].position.w;
    vec3 L = normalize(toLight);
    float diffuse = max(dot(normal, L), 0.0);
    vec4 lit = gl_FrontMaterial.emission + gl_LightModel.ambient * gl_FrontMaterial.ambient
             + gl_LightSource[0].ambient * gl_FrontMaterial.ambient
             + diffuse * gl_LightSource[0].diffuse * colour;
    if (diffuse > 0.0) {
        vec3 halfway = normalize(L + vec3(0.0, 0.0, 1.0));
        lit += pow(max(dot(normal, halfway), 0.0), gl_FrontMaterial.shininess)
             * gl_LightSource[0].specular * gl_FrontMaterial.specular;
    }
    gl_FragColor = vec4(clamp(lit.rgb, 0.0, 1.0), colour.a);

    vec4 clip = gl_ProjectionMatrix * vec4(hit, 1.0);
    float ndcDepth = clip.z / clip.w;
    gl_FragDepth = 0.5 * (gl_DepthRange.diff * ndcDepth + gl_DepthRange.near + gl_DepthRange.far);
}
)";

enum class State { UNTRIED, READY, REFUSED };

State state = State::UNTRIED;
GLuint program = 0;
GLint radiusAt = -1, pixelScaleAt = -1, viewportAt = -1;

std::string infoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    isProgram ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return "no reason given";
    std::string log(static_cast<size_t>(length), '\0');
    isProgram ? glGetProgramInfoLog(object, length, nullptr, &log[0]) : glGetShaderInfoLog(object, length, nullptr, &log[0]);
    log.resize(std::strlen(log.c_str()));
    while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
    return log;
}

void refuse(const std::string& reason)
{
    state = State::REFUSED;
    report("smooth spheres", reason + "; the spheres are drawn as before");
}

GLuint compile(GLenum kind, const char* source, std::string& error)
{
    const GLuint shader = glCreateShader(kind);
    if (shader == 0) {
        error = "OpenGL made no shader";
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader refused: " +
                infoLog(shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// GLSL 1.20 needs OpenGL 2.1.
bool versionAtLeast21()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr) return false;
    int major = 0, minor = 0;
    if (std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    return major > 2 || (major == 2 && minor >= 1);
}

bool makeProgram()
{
    if (state != State::UNTRIED) return state == State::READY;
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!versionAtLeast21()) {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        refuse(std::string("OpenGL ") + (version ? version : "(unknown)") + " has no GLSL 1.20");
        return false;
    }
    std::string error;
    const GLuint vertex = compile(GL_VERTEX_SHADER, VERTEX_SOURCE, error);
    const GLuint fragment = vertex ? compile(GL_FRAGMENT_SHADER, FRAGMENT_SOURCE, error) : 0;
    if (fragment == 0) {
        if (vertex) glDeleteShader(vertex);
        refuse(error);
        return false;
    }
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);  // kept by the program until it goes
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        const std::string log = infoLog(program, true);
        glDeleteProgram(program);
        program = 0;
        refuse("shader program refused: " + log);
        return false;
    }
    radiusAt = glGetUniformLocation(program, "radius");
    pixelScaleAt = glGetUniformLocation(program, "pixelScale");
    viewportAt = glGetUniformLocation(program, "viewport");
    if (glGetError() != GL_NO_ERROR) {
        glDeleteProgram(program);
        program = 0;
        refuse("OpenGL reported an error while making the shader program");
        return false;
    }
    state = State::READY;
    return true;
}

}  // namespace

bool sphereImpostorsAvailable() { return makeProgram(); }

bool drawSphereImpostors(const float* centres, const float* colours, size_t count, double radius)
{
    if (!makeProgram()) return false;
    if (count == 0) return true;

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // projection[5] is cot(fov / 2): the height of the view at depth 1 is 2 / it.
    const float pixelScale = 0.5f * projection[5] * static_cast<float>(viewport[3]);

    glPushAttrib(GL_ENABLE_BIT | GL_POINT_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    glDisable(GL_POINT_SMOOTH);
    glUseProgram(program);
    glUniform1f(radiusAt, static_cast<float>(radius));
    glUniform1f(pixelScaleAt, pixelScale);
    glUniform4f(viewportAt, static_cast<float>(viewport[0]), static_cast<float>(viewport[1]),
                static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, centres);
    if (colours != nullptr) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, 0, colours);
    }
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
    glUseProgram(0);
    glPopClientAttrib();
    glPopAttrib();
    return true;
}

void releaseSphereImpostors()
{
    if (program != 0) glDeleteProgram(program);
    program = 0;
    if (state == State::READY) state = State::UNTRIED;
}
