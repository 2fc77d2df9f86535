# Writes the man page of the game from its own --help text, so the two never drift apart.
#   cmake -DGAME=path/to/tenvra-loom -DOUT=tenvra-loom.6 -DVERSION=x.y.z -P man_page.cmake
execute_process(COMMAND ${GAME} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${GAME} --help failed")
endif()
string(REPLACE "\\" "\\\\" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(options "")
foreach(line IN LISTS lines)
  if(line MATCHES "^usage:")
    continue()
  elseif(line MATCHES "^  (\\\\-[^ ]+( [A-Z][A-Z_]*)?)  +(.*)$")
    string(APPEND options ".TP\n.B ${CMAKE_MATCH_1}\n${CMAKE_MATCH_3}\n")
  elseif(line MATCHES "^  +(.*)$")
    string(APPEND options "${CMAKE_MATCH_1}\n")
  endif()
endforeach()
file(WRITE ${OUT} ".TH TENVRA\\-LOOM 6 \"\" \"Tenvra Loom ${VERSION}\" \"Games\"
.SH NAME
tenvra\\-loom \\- a portrait rhythm game of four lanes, two streams and a gate
.SH SYNOPSIS
.B tenvra\\-loom
[\\fIflags\\fR]
.SH DESCRIPTION
Notes fall in four main lanes and two stream lanes; mid\\-song a gate lane opens in the middle.
Presses are judged BLUE, WHITE, YELLOW and RED. Tracks are downloaded from the resource server
on first use; the game server is asked for the current version when the player leaves the title.
.SH OPTIONS
${options}.SH FILES
.TP
.I $XDG_DATA_HOME/tenvra\\-loom
settings, best records, story progress and downloaded tracks
.TP
.I $XDG_CACHE_HOME/tenvra\\-loom
deciphered copies, emptied at every start
.TP
.I /usr/share/tenvra\\-loom
the shipped resources
")
