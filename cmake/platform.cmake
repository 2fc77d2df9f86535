# One tree, two targets. Emscripten's toolchain (emcmake) switches to the browser build; what
# differs between the two is a file per facility inside src/engine, listed here.
if(EMSCRIPTEN)
  set(LOOM_WEB ON)
else()
  set(LOOM_WEB OFF)
endif()

set(LOOM_DESKTOP_ONLY_SOURCES
  src/crypto/crypto_openssl.cpp
  src/engine/io/http.cpp
  src/engine/memory_desktop.cpp
  src/engine/packs/packs_desktop.cpp
  src/engine/io/persistence_desktop.cpp
  src/engine/sdl/sdl_platform_desktop.cpp
  src/engine/url_opener_desktop.cpp)
set(LOOM_WEB_ONLY_SOURCES
  src/crypto/crypto_mbedtls.cpp
  src/engine/io/http_fetch.cpp
  src/engine/memory_web.cpp
  src/engine/packs/packs_web.cpp
  src/engine/io/persistence_web.cpp
  src/engine/sdl/sdl_platform_web.cpp
  src/engine/url_opener_web.cpp
)

# Drops the other target's files from a list of engine sources.
function(loom_platform_sources out)
  if(LOOM_WEB)
    set(drop ${LOOM_DESKTOP_ONLY_SOURCES})
  else()
    set(drop ${LOOM_WEB_ONLY_SOURCES})
  endif()
  set(kept)
  foreach(f ${ARGN})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
    if(NOT rel IN_LIST drop)
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()
