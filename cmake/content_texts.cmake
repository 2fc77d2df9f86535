# Text assets: each assets/text/NAME.tsv is enciphered with the resource passphrase into
# ${LOOM_RESOURCE_DIR}/textAsset/NAME (no extension), rebuilt only when its source or the tool
# changes.
file(GLOB LOOM_TEXT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/text/*.tsv)
set(LOOM_TEXT_OUTPUTS)
foreach(source ${LOOM_TEXT_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  set(output ${LOOM_RESOURCE_DIR}/textAsset/${name})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LOOM_RESOURCE_DIR}/textAsset
    COMMAND tenvra-encipher ${source} ${output}
    DEPENDS ${source} tenvra-encipher
    COMMENT "Enciphering text asset ${name}"
    VERBATIM)
  list(APPEND LOOM_TEXT_OUTPUTS ${output})
endforeach()
add_custom_target(content_texts DEPENDS ${LOOM_TEXT_OUTPUTS})
add_dependencies(content content_texts)
