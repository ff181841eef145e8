# The DOS release: the door, the check tool, the sysop's guide, the record
# of changes, the licence and the file-area description in one ZIP named
# for the version (NGLAS110.ZIP for 1.1.0), as BBS file areas carry
# programs. The texts are kept as plain ASCII (a subset of code page 437)
# and written with DOS line ends, the version filled in. Every file of the
# archive carries the release's date (cmake/SourceDate.cmake), and the
# build prints the SHA-256 sums of the archive and the programs. The same
# .COM files and the guide are installed for sysops who run their BBS in
# DOSBox or DOSEMU on the host.
# nodeglass_dos_history(CHANGELOG OUT): the record of changes (Debian's
# changelog form, newest first) as a DOS text for the archive: a heading
# "Nodeglass VERSION, DD Mon YYYY" over each release's items, DOS line ends.
# The newest release must be the project's version.
function(nodeglass_dos_history changelog out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
  file(READ ${changelog} text)
  # A list of the lines: the text's own semicolons stand aside meanwhile.
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REGEX MATCHALL "[^\n]*\n" lines "${text}")
  # The history tells of the Linux door too, which the archive does not hold:
  # its preface says where that is.
  string(CONCAT history "NODEGLASS RELEASE HISTORY\n=========================\n\n"
      "The DOS door NODEGLAS.COM and its check tool NGCHECK.COM are in this\n"
      "archive. The items marked Linux, and those of nodeglass and mkbbs, tell of\n"
      "the Linux door nodeglass, its tool mkbbs and their manual pages: they come\n"
      "in the Debian package nodeglass, not in this archive.\n")
  set(version "")
  set(items "")
  foreach(line ${lines})
    if(line MATCHES "^nodeglass \\(([^)]+)\\) ")
      if(version STREQUAL "" AND NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "${changelog}: the newest release is ${CMAKE_MATCH_1}, "
                            "not ${PROJECT_VERSION}: give the release its entry")
      endif()
      set(version ${CMAKE_MATCH_1})
      set(items "")
    elseif(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      set(heading "Nodeglass ${version}, ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
      string(LENGTH "${heading}" length)
      string(REPEAT "-" ${length} rule)
      string(REGEX REPLACE "^\n+" "" items "${items}")
      string(REGEX REPLACE "\n+$" "\n" items "${items}")
      string(APPEND history "\n\n${heading}\n${rule}\n\n${items}")
    else()
      string(APPEND items "${line}")
    endif()
  endforeach()
  if(version STREQUAL "")
    message(FATAL_ERROR "${changelog} holds no release")
  endif()
  string(REPLACE "${semicolon}" ";" history "${history}")
  file(CONFIGURE OUTPUT ${out} CONTENT "${history}" @ONLY NEWLINE_STYLE DOS)
endfunction()

if(TARGET nodeglass_com)
  set(DOS_RELEASE_DIR ${CMAKE_BINARY_DIR}/dos-release)
  set(DOS_RELEASE_NAME
      NGLAS${PROJECT_VERSION_MAJOR}${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH})
  string(LENGTH ${DOS_RELEASE_NAME} name_length)
  if(name_length GREATER 8)
    message(FATAL_ERROR "${DOS_RELEASE_NAME}.ZIP is no DOS file name (8.3): "
                        "shorten the release name in cmake/DosRelease.cmake")
  endif()
  set(DOS_RELEASE_ZIP ${CMAKE_BINARY_DIR}/${DOS_RELEASE_NAME}.ZIP)

  set(DOS_GUIDE ${DOS_RELEASE_DIR}/NODEGLAS.DOC)
  set(DOS_DIZ ${DOS_RELEASE_DIR}/FILE_ID.DIZ)
  set(DOS_HISTORY ${DOS_RELEASE_DIR}/HISTORY.TXT)
  set(DOS_LICENSE ${DOS_RELEASE_DIR}/LICENSE.TXT)
  nodeglass_guide(${CMAKE_SOURCE_DIR}/docs/dos/NODEGLAS.DOC ${DOS_GUIDE} DOS)
  configure_file(${CMAKE_SOURCE_DIR}/docs/dos/FILE_ID.DIZ ${DOS_DIZ} @ONLY NEWLINE_STYLE DOS)
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${DOS_LICENSE} @ONLY NEWLINE_STYLE DOS)
  nodeglass_dos_history(${CMAKE_SOURCE_DIR}/docs/changelog ${DOS_HISTORY})

  # The programs, in the order the archive lists them; the check tool where
  # this tree builds it.
  set(DOS_PROGRAMS ${NODEGLASS_COM})
  set(DOS_PROGRAM_TARGETS nodeglass_com)
  if(TARGET ngcheck_com)
    list(APPEND DOS_PROGRAMS ${CMAKE_BINARY_DIR}/platform/dos/NGCHECK.COM)
    list(APPEND DOS_PROGRAM_TARGETS ngcheck_com)
  endif()

  set(DOS_RELEASE_FILES ${DOS_PROGRAMS} ${DOS_GUIDE} ${DOS_HISTORY} ${DOS_LICENSE} ${DOS_DIZ})
  foreach(f ${DOS_RELEASE_FILES})
    get_filename_component(name ${f} NAME)
    list(APPEND NODEGLASS_FILE_NAMES ${name})
  endforeach()
  list(APPEND NODEGLASS_FILE_NAMES ${DOS_RELEASE_NAME}.ZIP SHA256SUMS)
  # The sums of the archive and the programs, as sha256sum writes them.
  set(DOS_RELEASE_SUMS ${CMAKE_BINARY_DIR}/SHA256SUMS)
  find_program(ZIP_PROGRAM zip)
  if(ZIP_PROGRAM)
    add_custom_command(OUTPUT ${DOS_RELEASE_ZIP} ${DOS_RELEASE_SUMS}
      COMMAND ${CMAKE_COMMAND} -DZIP_PROGRAM=${ZIP_PROGRAM} -DARCHIVE=${DOS_RELEASE_ZIP}
              -DSTAGE=${CMAKE_BINARY_DIR}/dos-archive -DDATE_FILE=${NODEGLASS_SOURCE_DATE_FILE}
              "-DFILES=${DOS_RELEASE_FILES}" -DSUMS=${DOS_RELEASE_SUMS}
              -P ${CMAKE_SOURCE_DIR}/cmake/DosArchive.cmake
      DEPENDS ${DOS_PROGRAM_TARGETS} ${DOS_RELEASE_FILES} ${NODEGLASS_SOURCE_DATE_FILE}
              ${CMAKE_SOURCE_DIR}/cmake/DosArchive.cmake
      COMMENT "Packing the DOS release ${DOS_RELEASE_NAME}.ZIP"
      VERBATIM)
    add_custom_target(dos_release ALL DEPENDS ${DOS_RELEASE_ZIP})
  else()
    message(STATUS "zip not found: the DOS release archive is not made")
  endif()

  install(FILES ${DOS_PROGRAMS} ${DOS_GUIDE} DESTINATION ${CMAKE_INSTALL_DATADIR}/nodeglass/dos)
endif()
