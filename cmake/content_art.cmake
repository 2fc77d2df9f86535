# The game's pictures, drawn by tools/artgen from assets/art/manifest.tsv into the resource
# directory. One generator run per group, each redone only when the generator or the manifest
# changes or one of its pictures is missing.

set(LOOM_ART_MANIFEST ${CMAKE_SOURCE_DIR}/assets/art/manifest.tsv)
set(LOOM_ART_FONTS ${CMAKE_SOURCE_DIR}/assets/fonts/fontsource)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LOOM_ART_MANIFEST})
# the faces the pictures' lettering is set in
set(_loom_art_faces
  ${LOOM_ART_FONTS}/comfortaa-latin-700-normal.woff
  ${LOOM_ART_FONTS}/comfortaa-latin-300-normal.woff
  ${LOOM_ART_FONTS}/josefin-sans-latin-700-normal.woff
  /usr/share/fonts/opentype/noto/NotoSansCJK-Black.ttc
  /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc)

file(STRINGS ${LOOM_ART_MANIFEST} _loom_art_rows REGEX "^[^#]")
set(_loom_art_groups "")
foreach(row ${_loom_art_rows})
  string(REPLACE "\t" ";" cols "${row}")
  list(GET cols 0 path)
  list(GET cols 6 group)
  list(APPEND _loom_art_groups ${group})
  list(APPEND _loom_art_files_${group} ${LOOM_RESOURCE_DIR}/${path})
endforeach()
list(REMOVE_DUPLICATES _loom_art_groups)

set(_loom_art_stamps "")
foreach(group ${_loom_art_groups})
  set(stamp ${CMAKE_BINARY_DIR}/artgen/${group}.stamp)
  set(extra "")
  if(group STREQUAL "story")
    set(extra ${LOOM_RESOURCE_DIR}/res/anims/intro_varenne/data.anim
              ${LOOM_RESOURCE_DIR}/res/anims/intro_ostrel/data.anim)
  endif()
  # the shipped animations must read as the game reads them, or the build stops here
  set(check "")
  if(extra)
    set(check COMMAND loom-animcheck --stamp ${stamp} ${extra})
  endif()
  add_custom_command(OUTPUT ${stamp} ${_loom_art_files_${group}} ${extra}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/artgen
    COMMAND loom-artgen draw ${LOOM_ART_MANIFEST} ${LOOM_ART_FONTS} ${LOOM_RESOURCE_DIR} ${group} ${stamp}
    ${check}
    DEPENDS loom-artgen loom-animcheck ${LOOM_ART_MANIFEST} ${_loom_art_faces}
    COMMENT "Art: ${group}"
    VERBATIM)
  list(APPEND _loom_art_stamps ${stamp})
endforeach()

add_custom_target(content_art DEPENDS ${_loom_art_stamps})
add_dependencies(content content_art)

# For review only: every picture on one sheet, build/contact-sheet.png.
add_custom_target(contact_sheet
  COMMAND loom-artgen contact ${LOOM_ART_MANIFEST} ${LOOM_ART_FONTS} ${LOOM_RESOURCE_DIR}
          ${CMAKE_BINARY_DIR}/contact-sheet.png
  DEPENDS content_art
  COMMENT "Contact sheet build/contact-sheet.png"
  VERBATIM)

# For review only: the guide's nine expressions at dialogue size, build/tiko-faces.png.
add_custom_target(face_sheet
  COMMAND loom-artgen faces ${LOOM_ART_FONTS} ${LOOM_RESOURCE_DIR} ${CMAKE_BINARY_DIR}/tiko-faces.png
  DEPENDS content_art
  COMMENT "Face sheet build/tiko-faces.png"
  VERBATIM)
