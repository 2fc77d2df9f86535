# Text assets: each assets/text/NAME.tsv is enciphered with the resource passphrase into
# ${LOOM_RESOURCE_DIR}/textAsset/NAME (no extension), rebuilt only when its source or the tool
# changes. A table in a subfolder keeps its path and extension (assets/text/a/b.tsv →
# textAsset/a/b.tsv), for scripts that name their text asset by a path.
file(GLOB_RECURSE LOOM_TEXT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/text/*.tsv)
set(LOOM_TEXT_OUTPUTS)
foreach(source ${LOOM_TEXT_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/assets/text ${source})
  get_filename_component(subdir ${rel} DIRECTORY)
  if(subdir)
    set(name ${rel})
  else()
    get_filename_component(name ${source} NAME_WE)
  endif()
  set(output ${LOOM_RESOURCE_DIR}/textAsset/${name})
  get_filename_component(outdir ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND tenvra-encipher ${source} ${output}
    DEPENDS ${source} tenvra-encipher
    COMMENT "Enciphering text asset ${name}"
    VERBATIM)
  list(APPEND LOOM_TEXT_OUTPUTS ${output})
endforeach()
add_custom_target(content_texts DEPENDS ${LOOM_TEXT_OUTPUTS})
add_dependencies(content content_texts)
