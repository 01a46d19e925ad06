# The page: the game built for the browser, its shell and the files it packs. Added by
# cmake/FcWeb.cmake in the web build only, once every library of the game exists.
include(${CMAKE_SOURCE_DIR}/engine/platform_web/platform_web.cmake)

# The GL renderer without the SDL window: the browser's canvas stands in for it.
get_property(fc_gl_renderer_sources GLOBAL PROPERTY FC_GL_RENDERER_SOURCES)
fc_library(engine_gl_web
  SOURCES ${fc_gl_renderer_sources}
  DEPS engine_render engine_ui engine_input engine_platform glm::glm)
target_include_directories(engine_gl_web SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/web-include)

# The bot without its pictures: those need the SDL window.
file(GLOB fc_web_bot CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/bot/*.cpp)
list(REMOVE_ITEM fc_web_bot ${CMAKE_SOURCE_DIR}/app/bot/screens.cpp)
add_executable(freezecatch_web ${CMAKE_CURRENT_LIST_DIR}/web_main.cpp ${fc_web_bot})
target_link_libraries(freezecatch_web PRIVATE fc_options engine_platform_web engine_gl_web)
foreach(lib engine_core engine_io engine_input engine_platform engine_physics engine_tween
            engine_anim engine_ik engine_render engine_ui framework savable services gameplay
            samples)
  target_link_libraries(freezecatch_web PRIVATE ${lib})
endforeach()

set(fc_page ${CMAKE_BINARY_DIR}/page)
set(fc_fonts /usr/share/fonts/truetype/dejavu)
set_target_properties(freezecatch_web PROPERTIES
  OUTPUT_NAME freezecatch SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${fc_page})
target_link_options(freezecatch_web PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sEXIT_RUNTIME=0 -sENVIRONMENT=web
  # The page's loader (web/bot.js) finds the bot's wait and entry by their names: linking
  # Emscripten's library of exported functions keeps the module's import and export names.
  -lexports.js
  -lidbfs.js
  # Function names for the stack of a trap the console shows (beside the page, not downloaded).
  --emit-symbol-map
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/storage.js"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/bot.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${fc_fonts}/DejaVuSans.ttf@${fc_fonts}/DejaVuSans.ttf"
  "SHELL:--preload-file ${fc_fonts}/DejaVuSans-Bold.ttf@${fc_fonts}/DejaVuSans-Bold.ttf")
set_property(TARGET freezecatch_web APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/storage.js
  ${CMAKE_SOURCE_DIR}/web/bot.js)
file(GLOB_RECURSE fc_packed_assets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
set_property(TARGET freezecatch_web APPEND PROPERTY LINK_DEPENDS ${fc_packed_assets})

# The page around it (emcc's own page generation is not used: it sizes the canvas itself), its
# manifest, icons and offline worker, stamped with the build's version on every build; the
# symbol map moves out of the served folder, beside it. scripts/web builds this target.
add_custom_target(freezecatch_page ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/web -DPAGE=${fc_page}
          -DSYMBOLS=${CMAKE_BINARY_DIR}/freezecatch.js.symbols
          -P ${CMAKE_CURRENT_LIST_DIR}/stamp_page.cmake
  COMMENT "Stamping the page's version"
  VERBATIM)
add_dependencies(freezecatch_page freezecatch_web)
