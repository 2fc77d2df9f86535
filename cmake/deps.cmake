find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_image SDL2_ttf)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(Threads REQUIRED)

add_library(loom_deps INTERFACE)
target_link_libraries(loom_deps INTERFACE PkgConfig::SDL2 PkgConfig::VORBIS PkgConfig::CURL
  PkgConfig::PNG PkgConfig::JPEG OpenSSL::Crypto OpenSSL::SSL nlohmann_json::nlohmann_json Threads::Threads)

add_library(loom_crypto_deps INTERFACE)
target_link_libraries(loom_crypto_deps INTERFACE OpenSSL::Crypto)
