// Marching cubes over the particle field: placeholder until the surface lands.
#pragma once

struct SurfaceWorkspace {};
