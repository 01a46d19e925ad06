/*
 * Creates a WebGL 2 context on the canvas that a CSS selector names, makes it current, and keeps
 * the drawing buffer's pixel size matched to the element's size on the page. The constructor fits
 * the buffer once; a later change of size is noticed only when Fit is called again.
 */
#include "engine/platform_web/web_canvas.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

WebCanvas::WebCanvas(std::string selector) : selector_(std::move(selector)) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_FALSE;
  // The desktop window draws without multisampling; the browser matches it.
  attributes.antialias = EM_FALSE;
  attributes.preserveDrawingBuffer = EM_FALSE;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
      emscripten_webgl_create_context(selector_.c_str(), &attributes);
  // Emscripten reports failure as zero or a negative handle. Throwing here skips the destructor,
  // so no invalid handle is ever destroyed.
  if (context <= 0) {
    throw std::runtime_error("this browser cannot draw WebGL 2 on " + selector_);
  }
  context_ = static_cast<int>(context);
  emscripten_webgl_make_context_current(context);
  Fit();
}

WebCanvas::~WebCanvas() {
  emscripten_webgl_destroy_context(static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(context_));
}

bool WebCanvas::Fit() {
  double cssWidth = 0.0, cssHeight = 0.0;
  emscripten_get_element_css_size(selector_.c_str(), &cssWidth, &cssHeight);
  // A canvas 360 CSS pixels wide at ratio 2.625 gets 945 buffer pixels; a collapsed one still gets
  // 1.
  const double ratio = std::max(emscripten_get_device_pixel_ratio(), 0.25);
  const int width = std::max(1, static_cast<int>(std::lround(cssWidth * ratio)));
  const int height = std::max(1, static_cast<int>(std::lround(cssHeight * ratio)));
  // Assigning a canvas size clears its contents, even when the size is the same.
  if (width == width_ && height == height_) return false;
  emscripten_set_canvas_element_size(selector_.c_str(), width, height);
  width_ = width;
  height_ = height;
  return true;
}

}  // namespace engine
