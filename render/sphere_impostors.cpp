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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/report.h"

namespace {

// For each axis the half-angle `spread` lies around the direction `mid` of the centre; since `d`
// is at least `depth`, and `depth` is above `radius`, asin stays in range and both tangents lie in
// front of the eye. A centre on the axis at depth 2 with radius 1 gives a spread of 30 degrees and
// a reach of 0.577. The sprite is a square about the projected centre, so the farther tangent and
// the larger axis set its size; the last 2.0 leaves a pixel of margin on each side.
const char* const VERTEX_SOURCE = R"(#version 120
uniform float radius;
uniform vec2 pixelScale;   // pixels per unit of x / y at eye distance 1
uniform vec3 diffuseLight; // light 0's diffuse colour
varying vec3 centre;       // eye space
varying vec3 diffuse;      // the particle's colour times the light's
void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    centre = eye.xyz / eye.w;
    diffuse = gl_Color.rgb * diffuseLight;
    gl_Position = gl_ProjectionMatrix * eye;
    // The silhouette's reach from the projected centre along x and along y:
    // the two tangents from the eye to the sphere in each plane.
    float depth = -centre.z;
    vec2 reach = vec2(0.0);
    if (depth > radius) {
        for (int axis = 0; axis < 2; ++axis) {
            float c = axis == 0 ? centre.x : centre.y;
            float d = length(vec2(c, depth));
            float spread = asin(radius / d);
            float mid = atan(c, depth);
            float here = c / depth;
            float far = max(abs(tan(mid + spread) - here), abs(tan(mid - spread) - here));
            if (axis == 0) reach.x = far; else reach.y = far;
        }
        gl_PointSize = 2.0 * max(reach.x * pixelScale.x, reach.y * pixelScale.y) + 2.0;
    } else {
        gl_PointSize = 1.0;  // the eye is inside it or it is behind: left out
    }
}
)";

// Solves a t^2 - 2 b t + (|centre|^2 - radius^2) = 0 for the point t * ray; the halved middle term
// is why no 4 or 2 appears, and the smaller root is the near side. With the centre at (0, 0, -2),
// radius 1 and the ray (0, 0, -1): a = 1, b = 2, disc = 1, t = 1, so the hit is at z = -1 with
// normal (0, 0, 1). The ray comes from the window position, not the place within the sprite, so
// the sprite need only cover the sphere. The depth repeats the projection, the divide by -z and
// the depth range.
const char* const FRAGMENT_SOURCE = R"(#version 120
uniform float radius;
uniform vec2 pixelScale;
uniform vec2 viewCentre;  // the pixel the view's axis passes through
uniform vec2 depthMap;    // projection[10], projection[14]
uniform vec3 ambient;     // the light model's and the light's ambient times the material's
uniform vec3 specular;    // light times material
uniform float shininess;
varying vec3 centre;
varying vec3 diffuse;
void main()
{
    // The eye ray through this pixel's centre, unnormalised, and the nearest
    // point where it meets the sphere.
    vec3 ray = vec3((gl_FragCoord.xy - viewCentre) / pixelScale, -1.0);
    float a = dot(ray, ray);
    float b = dot(ray, centre);
    float disc = b * b - a * (dot(centre, centre) - radius * radius);
    if (disc < 0.0) discard;
    vec3 hit = ((b - sqrt(disc)) / a) * ray;
    vec3 normal = (hit - centre) / radius;

    // Light 0 at the eye; the viewer at infinity for the highlight.
    vec3 L = normalize(-hit);
    float lambert = max(dot(normal, L), 0.0);
    vec3 lit = ambient + lambert * diffuse;
    if (lambert > 0.0) lit += pow(max(dot(normal, normalize(L + vec3(0.0, 0.0, 1.0))), 0.0), shininess) * specular;
    gl_FragColor = vec4(min(lit, vec3(1.0)), 1.0);

    float ndcDepth = (depthMap.x * hit.z + depthMap.y) / -hit.z;
    gl_FragDepth = 0.5 * (gl_DepthRange.diff * ndcDepth + gl_DepthRange.near + gl_DepthRange.far);
}
)";

// UNTRIED leads to READY or REFUSED on the first attempt. READY goes back to UNTRIED on release,
// while REFUSED is final for the run.
enum class State { UNTRIED, READY, REFUSED };

// Guards `program` and the uniform locations below: they are usable only while this is READY.
State state = State::UNTRIED;
GLuint program = 0;
// Locations belong to one linked program, so makeProgram asks for them again after each link.
// OpenGL ignores a uniform set at -1.
GLint radiusAt = -1, pixelScaleAt = -1, viewCentreAt = -1, depthMapAt = -1, ambientAt = -1, diffuseAt = -1,
      specularAt = -1, shininessAt = -1;

// The compile or link log of a shader or program, trimmed at its end so that refuse can continue
// the sentence after it. Call it before the object is deleted, as the log goes with it.
std::string infoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    isProgram ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The length counts the closing zero, so 1 means an empty log.
    if (length <= 1) return "no reason given";
    std::string log(static_cast<size_t>(length), '\0');
    isProgram ? glGetProgramInfoLog(object, length, nullptr, &log[0]) : glGetShaderInfoLog(object, length, nullptr, &log[0]);
    log.resize(std::strlen(log.c_str()));
    while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
    return log;
}

// Settles the state as well as printing, so later calls fail quietly in makeProgram instead of
// repeating the message in every frame.
void refuse(const std::string& reason)
{
    state = State::REFUSED;
    report("smooth spheres", reason + "; the spheres are drawn as before");
}

// Returns a shader the caller must delete, or 0 with `error` filled in and nothing left to free.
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
    // The version string begins with "major.minor" and may go on with vendor text, which the scan
    // leaves unread; a string that begins otherwise, as OpenGL ES ones do, counts as too old.
    if (std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    return major > 2 || (major == 2 && minor >= 1);
}

// Builds the program once and afterwards answers from `state`. Each failing path frees what it
// made and leaves `program` at 0.
bool makeProgram()
{
    if (state != State::UNTRIED) return state == State::READY;
    // Clears errors left by earlier drawing, so that the check at the end sees only those raised
    // here.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!versionAtLeast21()) {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        refuse(std::string("OpenGL ") + (version ? version : "(unknown)") + " has no GLSL 1.20");
        return false;
    }
    std::string error;
    const GLuint vertex = compile(GL_VERTEX_SHADER, VERTEX_SOURCE, error);
    // Skipped when the vertex shader failed, which keeps that shader's message in `error`; a zero
    // `fragment` then stands for either failure.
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
    viewCentreAt = glGetUniformLocation(program, "viewCentre");
    depthMapAt = glGetUniformLocation(program, "depthMap");
    ambientAt = glGetUniformLocation(program, "ambient");
    diffuseAt = glGetUniformLocation(program, "diffuseLight");
    specularAt = glGetUniformLocation(program, "specular");
    shininessAt = glGetUniformLocation(program, "shininess");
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

// Reads the matrices and viewport once, so that many spheres can be tested without querying OpenGL
// for each. Take it again after any of them changes.
ImpostorReach impostorReach()
{
    ImpostorReach reach;
    glGetFloatv(GL_MODELVIEW_MATRIX, reach.modelview);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // Normalised coordinates run from -1 to 1, hence the half: projection[0] = 1 and a viewport
    // 800 wide give 400 pixels per unit at distance 1.
    reach.pixelScale = std::max(0.5f * projection[0] * static_cast<float>(viewport[2]),
                                0.5f * projection[5] * static_cast<float>(viewport[3]));
    // If the query fails the limit stays at 1 pixel, below the 2-pixel margin in spriteCovers, so
    // no sphere is accepted.
    GLfloat range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    reach.largest = range[1];
    return reach;
}

// Repeats the vertex program's sizing on the CPU with a simpler, never smaller estimate, since
// OpenGL would clamp a larger point and cut the sphere off at the sprite's edge.
bool spriteCovers(const ImpostorReach& reach, const float c[3], double radius)
{
    const float* m = reach.modelview;
    // The matrix is stored by columns, so a row takes every fourth element. The result is used
    // without dividing by w, which fits an affine modelview.
    const double x = m[0] * c[0] + m[4] * c[1] + m[8] * c[2] + m[12];
    const double y = m[1] * c[0] + m[5] * c[1] + m[9] * c[2] + m[13];
    const double depth = -(m[2] * c[0] + m[6] * c[1] + m[10] * c[2] + m[14]);
    // The margin keeps `depth - radius` well above zero for the division below; written as a
    // negation, the test also turns away a NaN.
    if (!(depth > 1.05 * radius)) return false;
    // A bound of the vertex program's reach: off the axis, through the
    // sphere's nearest depth.
    const double off = std::max(std::fabs(x), std::fabs(y));
    // With a scale of 400, radius 0.1 and a centre on the axis at depth 1, this is 800 * 0.1 / 0.9
    // + 2, about 91 pixels, where the exact tangent needs about 82.
    const double needed = 2.0 * reach.pixelScale * ((off + radius) / (depth - radius) - off / depth) + 2.0;
    return needed <= reach.largest;
}

bool drawSphereImpostors(const float* centres, const float* colours, size_t count, double radius)
{
    if (!makeProgram()) return false;
    // Comes after makeProgram, so an empty call still tells whether impostors can be used.
    if (count == 0) return true;

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // The light and the front material as fixed-function lighting has them
    // (colour material gives the diffuse reflectance: the particle's colour).
    GLfloat modelAmbient[4], lightAmbient[4], lightDiffuse[4], lightSpecular[4], materialAmbient[4],
        materialSpecular[4], shininess = 0.0f;
    // Read back at every call, so a change of light or material shows in the next draw without
    // being passed in.
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
    glGetLightfv(GL_LIGHT0, GL_SPECULAR, lightSpecular);
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, materialAmbient);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, materialSpecular);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);

    glPushAttrib(GL_ENABLE_BIT | GL_POINT_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // Without this OpenGL ignores gl_PointSize and gives every sphere the same fixed point size.
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    glDisable(GL_POINT_SMOOTH);
    // glUniform writes to the program in use, so this must come before the uniforms below.
    glUseProgram(program);
    glUniform1f(radiusAt, static_cast<float>(radius));
    // A symmetric perspective projection: x_ndc = projection[0] x / -z.
    glUniform2f(pixelScaleAt, 0.5f * projection[0] * static_cast<float>(viewport[2]),
                0.5f * projection[5] * static_cast<float>(viewport[3]));
    // gl_FragCoord counts from the window's corner, so the viewport's origin is added: (0, 0, 800,
    // 600) gives (400, 300).
    glUniform2f(viewCentreAt, static_cast<float>(viewport[0]) + 0.5f * static_cast<float>(viewport[2]),
                static_cast<float>(viewport[1]) + 0.5f * static_cast<float>(viewport[3]));
    // Clip z is projection[10] * z + projection[14], and clip w is -z under a perspective
    // projection; the fragment program needs just these two.
    glUniform2f(depthMapAt, projection[10], projection[14]);
    // With OpenGL's default light-model ambient of 0.2, a light ambient of 0.1 and a material of
    // 0.9, each channel gets 0.27.
    glUniform3f(ambientAt, (modelAmbient[0] + lightAmbient[0]) * materialAmbient[0],
                (modelAmbient[1] + lightAmbient[1]) * materialAmbient[1],
                (modelAmbient[2] + lightAmbient[2]) * materialAmbient[2]);
    glUniform3f(diffuseAt, lightDiffuse[0], lightDiffuse[1], lightDiffuse[2]);
    glUniform3f(specularAt, lightSpecular[0] * materialSpecular[0], lightSpecular[1] * materialSpecular[1],
                lightSpecular[2] * materialSpecular[2]);
    glUniform1f(shininessAt, shininess);
    glEnableClientState(GL_VERTEX_ARRAY);
    // Stride 0 means tightly packed triples. OpenGL reads them at glDrawArrays, so both arrays
    // must hold `count` triples until then.
    glVertexPointer(3, GL_FLOAT, 0, centres);
    if (colours != nullptr) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, 0, colours);
    }
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
    // The attribute stacks do not cover the program in use, so it is reset by hand, to
    // fixed-function drawing.
    glUseProgram(0);
    glPopClientAttrib();
    glPopAttrib();
    return true;
}

// A refusal is kept, so the next call neither tries nor reports again.
void releaseSphereImpostors()
{
    if (program != 0) glDeleteProgram(program);
    program = 0;
    if (state == State::READY) state = State::UNTRIED;
}
