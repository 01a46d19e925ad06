# The browser build (the `web` preset names this file as CMAKE_PROJECT_INCLUDE, so it runs right
# after project() and nothing of it reaches a native build).
#
# Debian ships the header-only libraries for the host; the browser build takes their headers as
# they are, through a folder of links that holds only those libraries (the whole of /usr/include
# would bring the host's C library in). Each find_package of the project is answered by a small
# config file of ours. SDL2 and epoxy are answered too, with nothing in them: the SDL window and
# its input are not built for the browser (see engine/platform_web), only configured.
if(NOT EMSCRIPTEN)
  return()
endif()

set(FC_WEB_BULLET_SOURCE "" CACHE PATH "Bullet's source folder (scripts/web unpacks it)")
set(FC_WEB_BULLET_BUILD "" CACHE PATH "Bullet built with Emscripten (scripts/web builds it)")
if(NOT EXISTS "${FC_WEB_BULLET_SOURCE}/src/btBulletDynamicsCommon.h"
   OR NOT EXISTS "${FC_WEB_BULLET_BUILD}/src/LinearMath/libLinearMath.a")
  message(FATAL_ERROR "The web build needs Bullet built with Emscripten: run scripts/web, or set "
                      "FC_WEB_BULLET_SOURCE and FC_WEB_BULLET_BUILD")
endif()

set(fc_web_include "${CMAKE_BINARY_DIR}/web-include")
set(fc_web_config "${CMAKE_BINARY_DIR}/web-config")
file(MAKE_DIRECTORY "${fc_web_include}" "${fc_web_config}")
foreach(dir glm nlohmann spdlog fmt CLI boost stb)
  if(NOT EXISTS "/usr/include/${dir}")
    message(FATAL_ERROR "The web build needs /usr/include/${dir} (scripts/web installs it)")
  endif()
  file(CREATE_LINK "/usr/include/${dir}" "${fc_web_include}/${dir}" SYMBOLIC)
endforeach()
# The renderer's GL header, answered by the browser's GL ES 3 (WebGL 2).
file(CREATE_LINK "${CMAKE_SOURCE_DIR}/engine/platform_web/shim/epoxy" "${fc_web_include}/epoxy"
     SYMBOLIC)
# What the toolchain's C++ library (libc++ 13) lacks of C++20: coroutines under their standard
# names, floating-point to_chars, bit_cast and atomic_ref.
foreach(header coroutine charconv bit atomic)
  file(CREATE_LINK "${CMAKE_SOURCE_DIR}/engine/platform_web/shim/${header}"
       "${fc_web_include}/${header}" SYMBOLIC)
endforeach()

# fc_web_package(Name Target DEFINITIONS...): a config file creating one header-only target.
function(fc_web_package name target)
  set(defs "${ARGN}")
  file(WRITE "${fc_web_config}/${name}/${name}Config.cmake" "
if(NOT TARGET ${target})
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES \"${fc_web_include}\"
    INTERFACE_COMPILE_DEFINITIONS \"${defs}\")
endif()
set(${name}_VERSION 0)
")
  set(${name}_DIR "${fc_web_config}/${name}" CACHE PATH "" FORCE)
endfunction()

fc_web_package(glm glm::glm)
fc_web_package(nlohmann_json nlohmann_json::nlohmann_json)
# Debian's spdlog uses the system fmt; both header-only here.
fc_web_package(spdlog spdlog::spdlog SPDLOG_HEADER_ONLY SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
fc_web_package(CLI11 CLI11::CLI11)
fc_web_package(Boost Boost::headers)
# No stack walking in the browser: the log's crash trace links the no-op frames instead.
fc_web_package(boost_stacktrace_backtrace Boost::stacktrace_backtrace)
fc_web_package(SDL2 SDL2::SDL2)
set(Boost_NO_BOOST_CMAKE OFF)

# pkg-config is asked only for epoxy and stb: point it at descriptions of our own.
set(fc_web_pc "${CMAKE_BINARY_DIR}/web-pkgconfig")
file(WRITE "${fc_web_pc}/epoxy.pc"
     "Name: epoxy\nDescription: WebGL 2\nVersion: 0\nCflags: -I${fc_web_include}\n")
file(WRITE "${fc_web_pc}/stb.pc"
     "Name: stb\nDescription: stb headers\nVersion: 0\nCflags: -I${fc_web_include}\n")
set(ENV{PKG_CONFIG_LIBDIR} "${fc_web_pc}")
set(ENV{PKG_CONFIG_PATH} "")

# Bullet: the variables CMake's FindBullet would have found.
set(BULLET_INCLUDE_DIR "${FC_WEB_BULLET_SOURCE}/src" CACHE PATH "" FORCE)
set(BULLET_DYNAMICS_LIBRARY "${FC_WEB_BULLET_BUILD}/src/BulletDynamics/libBulletDynamics.a"
    CACHE FILEPATH "" FORCE)
set(BULLET_COLLISION_LIBRARY "${FC_WEB_BULLET_BUILD}/src/BulletCollision/libBulletCollision.a"
    CACHE FILEPATH "" FORCE)
set(BULLET_MATH_LIBRARY "${FC_WEB_BULLET_BUILD}/src/LinearMath/libLinearMath.a" CACHE FILEPATH ""
    FORCE)
# The game has no soft bodies, so scripts/web does not build Bullet's soft-body library; FindBullet
# insists on one, and is given the maths library again (the linker takes only what is used).
set(BULLET_SOFTBODY_LIBRARY "${FC_WEB_BULLET_BUILD}/src/LinearMath/libLinearMath.a"
    CACHE FILEPATH "" FORCE)

# The game throws and catches (bad scene files, storage errors): WebAssembly's own exceptions,
# which leave no JavaScript frames between two game functions (the bot's frames rely on that).
add_compile_options(-fwasm-exceptions -Wno-deprecated-experimental-coroutine)
# A coroutine hands over to the next one by a tail call (every browser of the last years has them).
add_compile_options(-mtail-call)
add_link_options(-mtail-call)
add_link_options(-fwasm-exceptions)

# The page itself, added once every library of the game exists.
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL include "${CMAKE_SOURCE_DIR}/app/web/web.cmake")
