#!/usr/bin/env bash
# Builds the game's C libraries for the browser from Debian's source packages into one prefix.
#   build_libs.sh PREFIX SOURCES_DIR "pkg=version ..."
# Each library is unpacked with its Debian patches applied and built static with emcc.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1
work=$2
shift 2
mkdir -p "$prefix/include" "$prefix/lib" "$work"
jobs=${LOOM_WEB_JOBS:-4}

fetch() {  # fetch PKG=VERSION -> prints the unpacked directory
  local want=$1 pkg=${1%%=*}
  local dir="$work/$pkg"
  if [[ ! -d $dir ]]; then
    (cd "$work" && apt-get source -qq --download-only "$want" >/dev/null)
    local dsc
    dsc=$(ls "$work/${pkg}_"*.dsc | head -n1)
    dpkg-source --no-check -x "$dsc" "$dir" >/dev/null
  fi
  echo "$dir"
}

emcm() {  # emcm SRC BUILD [cmake args...]
  local src=$1 build=$2
  shift 2
  emcmake cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$build.log" 2>&1 || { tail -40 "$build.log"; exit 1; }
  cmake --build "$build" -j"$jobs" >>"$build.log" 2>&1 || { tail -40 "$build.log"; exit 1; }
  cmake --install "$build" >>"$build.log" 2>&1
}

declare -A version
for want in "$@"; do version[${want%%=*}]=$want; done

export CFLAGS="-O2" CXXFLAGS="-O2"

# zlib: its CMake wants a Windows resource the dfsg tarball drops; the plain configure works.
src=$(fetch "${version[zlib]}")
(cd "$src" && emconfigure ./configure --static --prefix="$prefix" >"$work/zlib.log" 2>&1 &&
  emmake make -j"$jobs" libz.a >>"$work/zlib.log" 2>&1 && emmake make install >>"$work/zlib.log" 2>&1) ||
  { tail -40 "$work/zlib.log"; exit 1; }

src=$(fetch "${version[libjpeg-turbo]}")
emcm "$src" "$work/build-jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
  -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DREQUIRE_SIMD=OFF -DHAVE_SIZE_T=TRUE -DSIZE_T=4 \
  -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4

src=$(fetch "${version[libpng1.6]}")
emcm "$src" "$work/build-png" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"

# libogg's CMake cannot read type sizes from emcc's test programs: wasm32 sizes given here.
src=$(fetch "${version[libogg]}")
emcm "$src" "$work/build-ogg" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF \
  -DHAVE_INT16_T=1 -DHAVE_UINT16_T=1 -DHAVE_U_INT16_T=1 -DHAVE_INT32_T=1 -DHAVE_UINT32_T=1 \
  -DHAVE_U_INT32_T=1 -DHAVE_INT64_T=1 -DHAVE_UINT64_T=1 -DHAVE_U_INT64_T=1 \
  -DSIZEOF_INT16_T=2 -DSIZEOF_UINT16_T=2 -DSIZEOF_U_INT16_T=2 -DSIZEOF_INT32_T=4 \
  -DSIZEOF_UINT32_T=4 -DSIZEOF_U_INT32_T=4 -DSIZEOF_INT64_T=8 -DSIZEOF_UINT64_T=8 \
  -DSIZEOF_U_INT64_T=8 -DSIZEOF_SHORT=2 -DSIZEOF_INT=4 -DSIZEOF_LONG=4 -DSIZEOF_LONG_LONG=8 \
  -DHAVE_INT16_SIZE=TRUE -DINT16_SIZE=2 -DHAVE_UINT16_SIZE=TRUE -DUINT16_SIZE=2 \
  -DHAVE_U_INT16_SIZE=TRUE -DU_INT16_SIZE=2 -DHAVE_INT32_SIZE=TRUE -DINT32_SIZE=4 \
  -DHAVE_UINT32_SIZE=TRUE -DUINT32_SIZE=4 -DHAVE_U_INT32_SIZE=TRUE -DU_INT32_SIZE=4 \
  -DHAVE_INT64_SIZE=TRUE -DINT64_SIZE=8 -DHAVE_UINT64_SIZE=TRUE -DUINT64_SIZE=8 \
  -DHAVE_U_INT64_SIZE=TRUE -DU_INT64_SIZE=8

src=$(fetch "${version[libvorbis]}")
emcm "$src" "$work/build-vorbis" -DOGG_ROOT="$prefix" -DOGG_INCLUDE_DIR="$prefix/include" \
  -DOGG_LIBRARY="$prefix/lib/libogg.a"

src=$(fetch "${version[freetype]}")
emcm "$src" "$work/build-freetype" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"

# The cipher: byte-identical to the desktop's OpenSSL for PBKDF2-HMAC-SHA256 and AES-256-CBC,
# at a fraction of libcrypto's size in wasm.
src=$(fetch "${version[mbedtls]}")
emcm "$src" "$work/build-mbedtls" -DENABLE_PROGRAMS=OFF -DENABLE_TESTING=OFF \
  -DUSE_SHARED_MBEDTLS_LIBRARY=OFF -DUSE_STATIC_MBEDTLS_LIBRARY=ON -DMBEDTLS_FATAL_WARNINGS=OFF

# SDL2 runs some 160 configure checks, each an emcc link; their answers are preset.
src=$(fetch "${version[libsdl2]}")
emcm "$src" "$work/build-sdl2" -C "$here/sdl2_checks.cmake" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_THREADS=OFF -DSDL_TEST=OFF \
  -DSDL2_DISABLE_SDL2MAIN=ON

src=$(fetch "${version[libsdl2-image]}")
emcm "$src" "$work/build-sdl2-image" -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF \
  -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=OFF \
  -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
  -DSDL2IMAGE_BMP=ON -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
  -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
  -DSDL2IMAGE_XV=OFF -DSDL2_DIR="$prefix/lib/cmake/SDL2" \
  -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include" \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"

src=$(fetch "${version[libsdl2-ttf]}")
emcm "$src" "$work/build-sdl2-ttf" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF \
  -DSDL2TTF_HARFBUZZ=OFF -DSDL2_DIR="$prefix/lib/cmake/SDL2" \
  -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2"

# Header-only JSON: the desktop's own copy serves.
mkdir -p "$prefix/include"
cp -r /usr/include/nlohmann "$prefix/include/"
echo "libraries built in $prefix"
