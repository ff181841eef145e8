# The installed README is the sysop's: README.md without its parts for the
# developers, each held between the lines "<!-- repository only -->" and
# "<!-- end repository only -->". It is written at configure time (again
# whenever README.md changes) to ${SYSOP_README}, and SYSOP_README_PICTURES
# lists the pictures it still links (paths relative to the README).

set(readme_source ${CMAKE_SOURCE_DIR}/README.md)
set(SYSOP_README ${CMAKE_BINARY_DIR}/doc/README.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme_source})

set(part_begin "<!-- repository only -->")
set(part_end "<!-- end repository only -->")
string(LENGTH "${part_end}" part_end_length)
file(READ ${readme_source} rest)
set(kept "")
while(TRUE)
  string(FIND "${rest}" "${part_begin}" begin)
  if(begin EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${rest}" 0 ${begin} head)
  string(APPEND kept "${head}")
  string(SUBSTRING "${rest}" ${begin} -1 rest)
  string(FIND "${rest}" "${part_end}" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "README.md: \"${part_begin}\" without \"${part_end}\"")
  endif()
  math(EXPR end "${end} + ${part_end_length}")
  string(SUBSTRING "${rest}" ${end} -1 rest)
endwhile()
string(APPEND kept "${rest}")
string(FIND "${kept}" "${part_end}" stray)
if(NOT stray EQUAL -1)
  message(FATAL_ERROR "README.md: \"${part_end}\" without \"${part_begin}\"")
endif()
# A part cut out leaves its blank lines on both sides.
string(REGEX REPLACE "\n\n\n+" "\n\n" kept "${kept}")
file(WRITE ${SYSOP_README}.new "${kept}")
file(COPY_FILE ${SYSOP_README}.new ${SYSOP_README} ONLY_IF_DIFFERENT)
file(REMOVE ${SYSOP_README}.new)

# Each link as "(docs/NAME.png)" (a "]" would upset CMake's lists), taken
# without its parentheses.
string(REGEX MATCHALL "\\(docs/[^)]+\\.png\\)" links "${kept}")
set(SYSOP_README_PICTURES "")
foreach(link ${links})
  string(REGEX REPLACE "^\\((.*)\\)$" "\\1" picture "${link}")
  list(APPEND SYSOP_README_PICTURES ${picture})
endforeach()
list(REMOVE_DUPLICATES SYSOP_README_PICTURES)
