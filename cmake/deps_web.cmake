# The browser build's libraries: static archives built with emcc from Debian's source packages
# by tools/web.sh into one prefix (LOOM_WEB_PREFIX).
set(LOOM_WEB_PREFIX "" CACHE PATH "Prefix holding the libraries built for the browser")
if(NOT LOOM_WEB_PREFIX OR NOT EXISTS ${LOOM_WEB_PREFIX}/lib/libSDL2.a)
  message(FATAL_ERROR "LOOM_WEB_PREFIX must name the prefix tools/web.sh builds the libraries into")
endif()

add_library(loom_crypto_deps INTERFACE)
target_include_directories(loom_crypto_deps SYSTEM INTERFACE ${LOOM_WEB_PREFIX}/include)
target_link_libraries(loom_crypto_deps INTERFACE ${LOOM_WEB_PREFIX}/lib/libmbedcrypto.a)

add_library(loom_deps INTERFACE)
target_include_directories(loom_deps SYSTEM INTERFACE ${LOOM_WEB_PREFIX}/include
  ${LOOM_WEB_PREFIX}/include/SDL2 ${LOOM_WEB_PREFIX}/include/freetype2)
foreach(lib SDL2_ttf SDL2_image SDL2 freetype png16 jpeg vorbisfile vorbis ogg z)
  target_link_libraries(loom_deps INTERFACE ${LOOM_WEB_PREFIX}/lib/lib${lib}.a)
endforeach()
target_link_options(loom_deps INTERFACE -sFETCH=1 -lidbfs.js -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=0
  "-sEXPORTED_RUNTIME_METHODS=[FS,IDBFS,addRunDependency,removeRunDependency]"
  --js-library ${PROJECT_SOURCE_DIR}/tools/web/library.js
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=loom_sdl_audio_helpers)
