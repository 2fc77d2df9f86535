# Story data: assets/story/*.json are checked against the texts, the art manifest, the story
# cues and the catalogue, then written to res/story/; the cues (assets/sounds/story.json) are
# rendered into res/sounds/story/. A problem in the data stops the build with its message.
set(LOOM_STORY_SRC ${CMAKE_SOURCE_DIR}/assets/story)
set(LOOM_STORY_CUES ${CMAKE_SOURCE_DIR}/assets/sounds/story.json)
file(GLOB_RECURSE _loom_story_sources CONFIGURE_DEPENDS ${LOOM_STORY_SRC}/*.json)
file(GLOB _loom_story_texts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/text/*.tsv)
set(_loom_story_outs)
foreach(source ${_loom_story_sources})
  file(RELATIVE_PATH rel ${LOOM_STORY_SRC} ${source})
  list(APPEND _loom_story_outs ${LOOM_RESOURCE_DIR}/res/story/${rel})
endforeach()
add_custom_command(OUTPUT ${_loom_story_outs}
  COMMAND tenvra-story build ${LOOM_STORY_SRC} ${CMAKE_SOURCE_DIR}/assets/text
    ${CMAKE_SOURCE_DIR}/assets/art/manifest.tsv ${LOOM_STORY_CUES}
    ${CMAKE_SOURCE_DIR}/assets/tracks/catalogue.json ${LOOM_RESOURCE_DIR}
  DEPENDS tenvra-story ${_loom_story_sources} ${_loom_story_texts} ${LOOM_STORY_CUES}
    ${CMAKE_SOURCE_DIR}/assets/art/manifest.tsv ${CMAKE_SOURCE_DIR}/assets/tracks/catalogue.json
  COMMENT "Story data: check and write" VERBATIM)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LOOM_STORY_CUES})
file(READ ${LOOM_STORY_CUES} _loom_cues_json)
string(JSON _loom_cue_count LENGTH "${_loom_cues_json}" effects)
math(EXPR _loom_last_cue "${_loom_cue_count} - 1")
set(_loom_cue_outs)
foreach(i RANGE ${_loom_last_cue})
  string(JSON cue GET "${_loom_cues_json}" effects ${i} id)
  list(APPEND _loom_cue_outs ${LOOM_RESOURCE_DIR}/res/sounds/story/${cue}.ogg)
endforeach()
add_custom_command(OUTPUT ${_loom_cue_outs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LOOM_RESOURCE_DIR}/res/sounds/story
  COMMAND tenvra-musicgen effects ${LOOM_STORY_CUES} ${LOOM_RESOURCE_DIR}/res/sounds/story
    ${CMAKE_BINARY_DIR}/musicgen/story_cues.report
  DEPENDS ${LOOM_STORY_CUES} tenvra-musicgen
  COMMENT "Story cues" VERBATIM)

add_custom_target(content_story DEPENDS ${_loom_story_outs} ${_loom_cue_outs})
add_dependencies(content content_story)
# Line lengths are measured with the shipped font.
if(TARGET content_fonts)
  add_dependencies(content_story content_fonts)
endif()
