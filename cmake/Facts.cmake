# The figures and messages of docs/facts.txt, the one source of every figure
# and exit code that more than one guide shows, as the variables the guides
# are made from:
#   NAME             each figure's value (LOCK_TRIES, LOCK_WAIT, ...)
#   EXIT_ID          the door's exit code of each message row
#   CHECK_EXIT_ID    NGCHECK's exit code of the same row
#   MESSAGE_ID       the row's line
#   EXIT_TABLE_DOS   the exit-code table of NODEGLAS.DOC (section 7): both
#                    codes and each row's line and note, wrapped.
# nodeglass_guide(SOURCE OUT [DOS]) writes a guide with each @NAME@ replaced
# by its value (with DOS line ends after DOS); a name that nothing defines is an error,
# so a guide cannot show an empty figure.

set(NODEGLASS_FACTS ${CMAKE_SOURCE_DIR}/docs/facts.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NODEGLASS_FACTS})

# The rows as a list of lines: the text's own semicolons stand aside meanwhile
# (a CMake list would split at them), and so do double spaces, which the
# wrapping keeps ("Share not detected.  Load SHARE.EXE").
string(ASCII 1 fact_semicolon)
string(ASCII 2 fact_double_space)
file(READ ${NODEGLASS_FACTS} facts_text)
string(REPLACE ";" "${fact_semicolon}" facts_text "${facts_text}")
string(REPLACE "  " "${fact_double_space}" facts_text "${facts_text}")
string(REGEX MATCHALL "[^\n]*\n" fact_lines "${facts_text}")

# fact_field(OUT INDEX FIELDS): the INDEX-th of the "|"-separated FIELDS,
# without the blanks around it.
function(fact_field out index fields)
  list(GET fields ${index} field)
  string(REPLACE "${fact_double_space}" "  " field "${field}")
  string(STRIP "${field}" field)
  string(REPLACE "  " "${fact_double_space}" field "${field}")
  set(${out} "${field}" PARENT_SCOPE)
endfunction()

# fact_wrap(OUT TEXT WIDTH INDENT): TEXT in lines of at most WIDTH
# characters, the lines after the first indented by INDENT.
function(fact_wrap out text width indent)
  string(REPLACE " " ";" words "${text}")
  set(result "")
  set(line "")
  foreach(word ${words})
    string(REPLACE "${fact_double_space}" "  " shown "${word}")
    if(line STREQUAL "")
      set(candidate "${shown}")
    else()
      set(candidate "${line} ${shown}")
    endif()
    string(LENGTH "${candidate}" length)
    if(length GREATER width AND NOT line STREQUAL "")
      string(APPEND result "${line}\n${indent}")
      set(line "${shown}")
    else()
      set(line "${candidate}")
    endif()
  endforeach()
  set(${out} "${result}${line}" PARENT_SCOPE)
endfunction()

# fact_right(OUT TEXT WIDTH): TEXT right-aligned in WIDTH columns.
function(fact_right out text width)
  string(LENGTH "${text}" length)
  math(EXPR pad "${width} - ${length}")
  string(REPEAT " " ${pad} blanks)
  set(${out} "${blanks}${text}" PARENT_SCOPE)
endfunction()

set(NODEGLASS_FIGURES "")
set(NODEGLASS_MESSAGE_IDS "")
foreach(line ${fact_lines})
  string(REGEX REPLACE "\n$" "" line "${line}")
  if(line MATCHES "^(#.*)?$")
    continue()
  endif()
  # A figure: figure | NAME | value | kind | text; a message: message | ID |
  # door | NGCHECK | line | note.
  string(REPLACE "|" ";" fields "${line}")
  list(LENGTH fields count)
  list(GET fields 0 row)
  string(STRIP "${row}" row)
  if(NOT (row STREQUAL "figure" AND count EQUAL 5) AND NOT (row STREQUAL "message" AND count EQUAL 6))
    message(FATAL_ERROR "${NODEGLASS_FACTS}: neither a figure (5 fields) nor a message (6): ${line}")
  endif()
  fact_field(id 1 "${fields}")
  if(row STREQUAL "figure")
    fact_field(${id} 2 "${fields}")
    list(APPEND NODEGLASS_FIGURES ${id})
  else()
    fact_field(EXIT_${id} 2 "${fields}")
    fact_field(CHECK_EXIT_${id} 3 "${fields}")
    fact_field(MESSAGE_${id} 4 "${fields}")
    fact_field(NOTE_${id} 5 "${fields}")
    list(APPEND NODEGLASS_MESSAGE_IDS ${id})
  endif()
endforeach()

# The table of section 7: the notes may name figures (@TRANSFER_TRIES@).
set(EXIT_TABLE_DOS "  Door  NGCHECK  Message (section 6)\n  ----  -------  ------------------------------------------------------")
foreach(id ${NODEGLASS_MESSAGE_IDS})
  string(CONFIGURE "${NOTE_${id}}" note @ONLY)
  set(text "${MESSAGE_${id}}")
  if(note MATCHES "^[${fact_semicolon}:,]")
    string(APPEND text "${note}")
  elseif(NOT note STREQUAL "")
    string(APPEND text " ${note}")
  endif()
  fact_wrap(text "${text}" 54 "                 ")
  fact_right(door "${EXIT_${id}}" 6)
  fact_right(check "${CHECK_EXIT_${id}}" 6)
  string(APPEND EXIT_TABLE_DOS "\n${door}${check}     ${text}")
endforeach()
foreach(var EXIT_TABLE_DOS)
  string(REPLACE "${fact_semicolon}" ";" ${var} "${${var}}")
  string(REPLACE "${fact_double_space}" "  " ${var} "${${var}}")
endforeach()
foreach(id ${NODEGLASS_MESSAGE_IDS})
  foreach(var MESSAGE_${id} NOTE_${id})
    string(REPLACE "${fact_semicolon}" ";" ${var} "${${var}}")
    string(REPLACE "${fact_double_space}" "  " ${var} "${${var}}")
  endforeach()
endforeach()

function(nodeglass_guide source out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX MATCHALL "@[A-Za-z_0-9]+@" references "${text}")
  list(REMOVE_DUPLICATES references)
  foreach(reference ${references})
    string(REPLACE "@" "" name "${reference}")
    if(NOT DEFINED ${name})
      message(FATAL_ERROR "${source}: ${reference} is neither a figure of ${NODEGLASS_FACTS} nor a value of the build")
    endif()
  endforeach()
  string(CONFIGURE "${text}" text @ONLY)
  # DOS line ends for every line, those of a value filled in too.
  if("DOS" IN_LIST ARGN)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  # Written only when it changed, so that what is made from it is not made again.
  file(WRITE ${out}.new "${text}")
  file(COPY_FILE ${out}.new ${out} ONLY_IF_DIFFERENT)
  file(REMOVE ${out}.new)
endfunction()
