# Music, charts, jackets and sounds: one build step per track so only what changed is redone.
set(AUDIO_ASSETS ${CMAKE_SOURCE_DIR}/assets)
set(AUDIO_WORK ${CMAKE_BINARY_DIR}/musicgen)
set(TRACK_ROOT ${LOOM_SERVER_ROOT}/DataDownload/TrackData)
set(CATALOGUE ${AUDIO_ASSETS}/tracks/catalogue.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CATALOGUE} ${AUDIO_ASSETS}/sounds/effects.json)

set(audio_outputs)

# Per track: music, charts and jacket. The enciphered music stays in the work folder; the
# catalogue step below names it on the server by its SHA-1.
set(enciphered_music)
file(READ ${CATALOGUE} catalogue_json)
string(JSON track_count LENGTH "${catalogue_json}" index)
math(EXPR last_track "${track_count} - 1")
foreach(i RANGE ${last_track})
  string(JSON id GET "${catalogue_json}" index ${i})
  string(JSON composer GET "${catalogue_json}" tracks ${id} composer)
  string(JSON title ERROR_VARIABLE no_title GET "${catalogue_json}" tracks ${id} displayName)
  if(no_title)
    set(title ${id})
  endif()
  set(recipe ${AUDIO_ASSETS}/tracks/${id}.json)
  if(NOT EXISTS ${recipe})
    message(FATAL_ERROR "track ${id} has no generator input ${recipe}")
  endif()
  set(levels)
  set(outs ${AUDIO_WORK}/${id}/music.enc ${TRACK_ROOT}/${id}/jacket.jpg ${AUDIO_WORK}/${id}/music.ogg)
  set(copies)
  foreach(d 0 1 2)
    string(JSON level GET "${catalogue_json}" tracks ${id} diff ${d})
    list(APPEND levels ${level})
    list(APPEND outs ${TRACK_ROOT}/${id}/${level}.bms ${AUDIO_WORK}/${id}/${level}.onsets)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy ${AUDIO_WORK}/${id}/${level}.bms
      ${TRACK_ROOT}/${id}/${level}.bms)
  endforeach()
  list(JOIN levels "," level_list)
  add_custom_command(OUTPUT ${outs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TRACK_ROOT}/${id}
    COMMAND tenvra-musicgen track ${recipe} ${AUDIO_WORK}/${id} ${level_list} "${title}" "${composer}"
    ${copies}
    COMMAND tenvra-encipher ${AUDIO_WORK}/${id}/music.ogg ${AUDIO_WORK}/${id}/music.enc
    COMMAND tenvra-musicgen jacket ${recipe} "${title}"
      ${CMAKE_SOURCE_DIR}/assets/fonts/fontsource/josefin-sans-latin-700-normal.woff
      ${TRACK_ROOT}/${id}/jacket.jpg
    DEPENDS ${recipe} tenvra-musicgen tenvra-encipher
    COMMENT "Track ${id}: music, charts ${level_list}, jacket" VERBATIM)
  list(APPEND audio_outputs ${outs})
  list(APPEND enciphered_music ${AUDIO_WORK}/${id}/music.enc)
endforeach()

# The shipped catalogue: each track's hash is the SHA-1 of its enciphered music, which is also
# the music's name on the server, so a changed track never matches an old download.
add_custom_command(OUTPUT ${LOOM_RESOURCE_DIR}/res/datas/trackData.json
  COMMAND ${CMAKE_COMMAND} -DCATALOGUE=${CATALOGUE} -DWORK=${AUDIO_WORK}
    -DTRACK_ROOT=${TRACK_ROOT} -DOUT=${LOOM_RESOURCE_DIR}/res/datas/trackData.json
    -P ${CMAKE_SOURCE_DIR}/cmake/write_catalogue.cmake
  DEPENDS ${CATALOGUE} ${enciphered_music} ${CMAKE_SOURCE_DIR}/cmake/write_catalogue.cmake
  COMMENT "Track catalogue" VERBATIM)
list(APPEND audio_outputs ${LOOM_RESOURCE_DIR}/res/datas/trackData.json)

# Interface sounds.
file(READ ${AUDIO_ASSETS}/sounds/effects.json effects_json)
string(JSON effect_count LENGTH "${effects_json}" effects)
math(EXPR last_effect "${effect_count} - 1")
set(effect_outs)
foreach(i RANGE ${last_effect})
  string(JSON effect GET "${effects_json}" effects ${i} id)
  list(APPEND effect_outs ${LOOM_RESOURCE_DIR}/res/sounds/${effect}.ogg)
endforeach()
add_custom_command(OUTPUT ${effect_outs}
  COMMAND tenvra-musicgen effects ${AUDIO_ASSETS}/sounds/effects.json ${LOOM_RESOURCE_DIR}/res/sounds
    ${AUDIO_WORK}/effects.report
  DEPENDS ${AUDIO_ASSETS}/sounds/effects.json tenvra-musicgen
  COMMENT "Sound effects" VERBATIM)
list(APPEND audio_outputs ${effect_outs})

# Menu, credits and result music.
foreach(piece gameBGM credit bgm_result)
  add_custom_command(OUTPUT ${LOOM_RESOURCE_DIR}/res/sounds/${piece}.ogg
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LOOM_RESOURCE_DIR}/res/sounds
    COMMAND tenvra-musicgen music ${AUDIO_ASSETS}/sounds/music/${piece}.json ${AUDIO_WORK}/${piece}.ogg
    COMMAND ${CMAKE_COMMAND} -E copy ${AUDIO_WORK}/${piece}.ogg ${LOOM_RESOURCE_DIR}/res/sounds/${piece}.ogg
    DEPENDS ${AUDIO_ASSETS}/sounds/music/${piece}.json tenvra-musicgen
    COMMENT "Music ${piece}" VERBATIM)
  list(APPEND audio_outputs ${LOOM_RESOURCE_DIR}/res/sounds/${piece}.ogg)
endforeach()

# The tutorial and the sync test ship their music plain and their charts enciphered.
foreach(pair "tutorial;tutorialGame" "sync;sync")
  list(GET pair 0 piece)
  list(GET pair 1 asset)
  set(outs ${LOOM_RESOURCE_DIR}/res/datas/${piece}.ogg ${LOOM_RESOURCE_DIR}/textAsset/${asset}
    ${AUDIO_WORK}/${piece}/chart.onsets)
  add_custom_command(OUTPUT ${outs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LOOM_RESOURCE_DIR}/res/datas ${LOOM_RESOURCE_DIR}/textAsset
    COMMAND tenvra-musicgen scripted ${AUDIO_ASSETS}/tracks/shipped/${piece}.json ${AUDIO_WORK}/${piece}
    COMMAND ${CMAKE_COMMAND} -E copy ${AUDIO_WORK}/${piece}/music.ogg ${LOOM_RESOURCE_DIR}/res/datas/${piece}.ogg
    COMMAND tenvra-encipher ${AUDIO_WORK}/${piece}/chart.bms ${LOOM_RESOURCE_DIR}/textAsset/${asset}
    DEPENDS ${AUDIO_ASSETS}/tracks/shipped/${piece}.json tenvra-musicgen tenvra-encipher
    COMMENT "Shipped chart and music: ${piece}" VERBATIM)
  list(APPEND audio_outputs ${outs})
endforeach()

add_custom_target(content_audio DEPENDS ${audio_outputs})
add_dependencies(content content_audio)

# Spectrograms of three contrasting tracks, for a look at the arrangement.
set(review_outs)
foreach(id startingpoint solarsail asteroidrun)
  set(png ${CMAKE_BINARY_DIR}/review/${id}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/review
    COMMAND sox ${AUDIO_WORK}/${id}/music.ogg -n remix - spectrogram -x 1600 -y 513 -t ${id} -o ${png}
    DEPENDS content_audio ${AUDIO_WORK}/${id}/music.ogg VERBATIM)
  list(APPEND review_outs ${png})
endforeach()
add_custom_target(audio_review DEPENDS ${review_outs})
