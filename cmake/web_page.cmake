# The browser build's program: tenvra-loom.js and tenvra-loom.wasm, started by the site's own
# page (tools/web/) with the boot script run before main.
set_target_properties(tenvra-loom PROPERTIES SUFFIX ".js")
target_link_options(tenvra-loom PRIVATE --pre-js ${PROJECT_SOURCE_DIR}/tools/web/boot.js
  -sENVIRONMENT=web)
set_property(TARGET tenvra-loom APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/tools/web/boot.js)

# The cipher against a desktop-enciphered table, run under node (it reads the host's files).
add_executable(loom_web_cipher_check tests/web/cipher_check.cpp)
target_link_libraries(loom_web_cipher_check PRIVATE loom_engine)
set_target_properties(loom_web_cipher_check PROPERTIES SUFFIX ".js")
target_link_options(loom_web_cipher_check PRIVATE -sENVIRONMENT=node -sNODERAWFS=1
  -sEXIT_RUNTIME=1)
