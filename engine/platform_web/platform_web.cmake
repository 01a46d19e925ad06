# The browser's platform: the WebGL 2 canvas, its input, a new tab for links and the vibration
# motor. Only the web build (Emscripten) has it; included by app/web/web.cmake.
fc_library(engine_platform_web
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_canvas.cpp ${CMAKE_CURRENT_LIST_DIR}/web_input.cpp
          ${CMAKE_CURRENT_LIST_DIR}/web_services.cpp ${CMAKE_CURRENT_LIST_DIR}/stacktrace_noop.cpp
  DEPS engine_core engine_input engine_platform engine_render Boost::headers)
