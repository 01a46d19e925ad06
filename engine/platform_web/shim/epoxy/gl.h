// The browser build's stand-in for libepoxy: WebGL 2 is GL ES 3.0, whose entry points Emscripten
// provides directly, so there is nothing to load at run time.
#pragma once

#include <GLES3/gl3.h>
