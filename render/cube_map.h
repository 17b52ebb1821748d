// The environment cube map: six sky-box pictures in the faces of the
// context's default cube-map texture, looked up by the eye-space normal.
#pragma once

// Loads the six faces with full mipmap chains and prepares (but does not
// enable) texture-coordinate generation from the normal. A face whose picture
// cannot be loaded is left blank (grey) so that the cube map stays complete.
void loadCubeMap();
