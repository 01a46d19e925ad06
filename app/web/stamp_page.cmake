# Puts the page's own files beside the built game in PAGE and stamps the build's version into the
# page and its offline worker: a digest of every file the page serves, so two builds that differ
# in any file have two versions (and two caches), and the same build always the same one.
#   cmake -DSOURCE=<repo>/web -DPAGE=<page folder> -DSYMBOLS=<where the symbol map goes>
#         -P stamp_page.cmake
foreach(var SOURCE PAGE SYMBOLS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "stamp_page.cmake needs -D${var}=...")
  endif()
endforeach()

set(copied manifest.webmanifest favicon.ico icon-192.png icon-512.png)
foreach(file ${copied})
  file(COPY_FILE "${SOURCE}/${file}" "${PAGE}/${file}" ONLY_IF_DIFFERENT)
endforeach()

# The symbol map reads a trap's stack; it stays beside the build, not in the served folder.
if(EXISTS "${PAGE}/freezecatch.js.symbols")
  file(RENAME "${PAGE}/freezecatch.js.symbols" "${SYMBOLS}")
endif()

set(digests "")
foreach(file freezecatch.js freezecatch.wasm freezecatch.data ${copied})
  if(NOT EXISTS "${PAGE}/${file}")
    message(FATAL_ERROR "stamp_page.cmake: ${PAGE}/${file} is missing")
  endif()
  file(SHA256 "${PAGE}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
endforeach()
foreach(file index.html sw.js)
  file(SHA256 "${SOURCE}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 FC_BUILD_VERSION)

foreach(file index.html sw.js)
  configure_file("${SOURCE}/${file}" "${PAGE}/${file}" @ONLY)
endforeach()
message(STATUS "page version ${FC_BUILD_VERSION}")
