# The game's eleven font files, built into res/fonts/ of the resource directory.
# Noto Sans CJK KR faces are cut from Debian's collections; the web fonts in assets/fonts/fontsource
# are turned back into plain TrueType. Each file is its own step, so they build in parallel and
# are redone only when their sources or the script change.

find_program(LOOM_FONT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT LOOM_FONT_PYTHON)
  message(FATAL_ERROR "Debian's python3 is needed for the fonts (bash tools/setup.sh)")
endif()
execute_process(COMMAND ${LOOM_FONT_PYTHON} -c "import fontTools"
                RESULT_VARIABLE _loom_fonttools_missing OUTPUT_QUIET ERROR_QUIET)
if(_loom_fonttools_missing)
  message(FATAL_ERROR "fontTools is missing: run bash tools/setup.sh (Debian package fonttools)")
endif()

set(LOOM_FONT_DIR ${LOOM_RESOURCE_DIR}/res/fonts)
set(_loom_font_script ${CMAKE_SOURCE_DIR}/assets/fonts/make_fonts.py)
set(_loom_fontsource ${CMAKE_SOURCE_DIR}/assets/fonts/fontsource)
set(_loom_noto /usr/share/fonts/opentype/noto)
set(_loom_font_outputs "")

foreach(weight Bold Black Thin Medium Regular)
  set(src ${_loom_noto}/NotoSansCJK-${weight}.ttc)
  if(NOT EXISTS ${src})
    message(FATAL_ERROR "${src} is missing: run bash tools/setup.sh (fonts-noto-cjk, fonts-noto-cjk-extra)")
  endif()
  set(out ${LOOM_FONT_DIR}/NotoSansCJKkr-${weight}.otf)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LOOM_FONT_DIR}
    COMMAND ${LOOM_FONT_PYTHON} ${_loom_font_script} cjk ${src} KR ${out}
    DEPENDS ${src} ${_loom_font_script}
    COMMENT "Font NotoSansCJKkr-${weight}.otf"
    VERBATIM)
  list(APPEND _loom_font_outputs ${out})
endforeach()

# name of the shipped file, then the web-font slices it is made of
set(_loom_web_fonts
  "BlackHanSans-Regular.ttf|black-han-sans-korean-400-normal.woff|black-han-sans-latin-400-normal.woff"
  "JosefinSans-Bold.ttf|josefin-sans-latin-700-normal.woff|josefin-sans-latin-ext-700-normal.woff"
  "JosefinSans-SemiBold.ttf|josefin-sans-latin-600-normal.woff|josefin-sans-latin-ext-600-normal.woff"
  "Pheno-ExtraBold.otf|comfortaa-latin-700-normal.woff|comfortaa-latin-ext-700-normal.woff"
  "Pheno-bold.otf|comfortaa-latin-700-normal.woff|comfortaa-latin-ext-700-normal.woff"
  "Pheno-light.otf|comfortaa-latin-300-normal.woff|comfortaa-latin-ext-300-normal.woff")
foreach(entry ${_loom_web_fonts})
  string(REPLACE "|" ";" parts "${entry}")
  list(POP_FRONT parts name)
  list(TRANSFORM parts PREPEND ${_loom_fontsource}/)
  set(out ${LOOM_FONT_DIR}/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LOOM_FONT_DIR}
    COMMAND ${LOOM_FONT_PYTHON} ${_loom_font_script} merge ${out} ${parts}
    DEPENDS ${parts} ${_loom_font_script}
    COMMENT "Font ${name}"
    VERBATIM)
  list(APPEND _loom_font_outputs ${out})
endforeach()

add_custom_target(content_fonts DEPENDS ${_loom_font_outputs})
add_dependencies(content content_fonts)
