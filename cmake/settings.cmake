# Build settings. Each has its documented default and can be overridden with -D at configure
# time; the run configuration (flags, environment) can override them again at start.
set(LOOM_TABLE_PASSPHRASE "PALEHARBORFOX_WINTERLANTERNS" CACHE STRING "Default passphrase of save tables")
set(LOOM_RESOURCE_PASSPHRASE "MOTHWING_CALDERONE" CACHE STRING "Passphrase of shipped and downloaded resources")
set(LOOM_SERVER_ADDRESS "http://127.0.0.1" CACHE STRING "Game server base address")
set(LOOM_SERVER_PORT "3983" CACHE STRING "Game server port")
set(LOOM_RESOURCE_SERVER "http://127.0.0.1:3983" CACHE STRING "Resource server base address")
set(LOOM_STORE_URL "https://store.tenvra.example/loom" CACHE STRING "Store page of the game")
set(LOOM_CLIENT_VERSION "1014" CACHE STRING "Client version compared with the server's")
set(LOOM_MAX_MUSIC_BYTES "67108864" CACHE STRING "Largest track music the game downloads or reads")
set(LOOM_MAX_JACKET_BYTES "4194304" CACHE STRING "Largest jacket image the game downloads or reads")
set(LOOM_MAX_CHART_BYTES "4194304" CACHE STRING "Largest chart the game downloads")
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
