# The browser build's program: tenvra-loom.js and tenvra-loom.wasm, started by the site's own
# page (tools/web/) with the boot script run before main.
set_target_properties(tenvra-loom PROPERTIES SUFFIX ".js")
target_link_options(tenvra-loom PRIVATE --pre-js ${PROJECT_SOURCE_DIR}/tools/web/boot.js
  -sENVIRONMENT=web)
set_property(TARGET tenvra-loom APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/tools/web/boot.js)
