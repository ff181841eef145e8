# The DOS release: the door, the check tool, the sysop's guide and the
# file-area description in one ZIP named for the version (NGLAS110.ZIP for
# 1.1.0), as BBS file areas carry programs. The guide and the description
# are kept as plain ASCII (a subset of code page 437) and written with DOS
# line ends, the version filled in. The same .COM files and the guide are
# installed for sysops who run their BBS in DOSBox or DOSEMU on the host.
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
  configure_file(${CMAKE_SOURCE_DIR}/docs/dos/NODEGLAS.DOC ${DOS_GUIDE} @ONLY NEWLINE_STYLE DOS)
  configure_file(${CMAKE_SOURCE_DIR}/docs/dos/FILE_ID.DIZ ${DOS_DIZ} @ONLY NEWLINE_STYLE DOS)

  # The programs, in the order the archive lists them; the check tool where
  # this tree builds it.
  set(DOS_PROGRAMS ${NODEGLASS_COM})
  set(DOS_PROGRAM_TARGETS nodeglass_com)
  if(TARGET ngcheck_com)
    list(APPEND DOS_PROGRAMS ${CMAKE_BINARY_DIR}/platform/dos/NGCHECK.COM)
    list(APPEND DOS_PROGRAM_TARGETS ngcheck_com)
  endif()

  find_program(ZIP_PROGRAM zip)
  if(ZIP_PROGRAM)
    # -j: names without directories; -X: no Unix attributes; -k: entries
    # marked as made under DOS, with DOS attributes only. A fresh archive
    # each time (zip would otherwise add to the old one).
    add_custom_command(OUTPUT ${DOS_RELEASE_ZIP}
      COMMAND ${CMAKE_COMMAND} -E rm -f ${DOS_RELEASE_ZIP}
      COMMAND ${ZIP_PROGRAM} -q -j -X -k ${DOS_RELEASE_ZIP} ${DOS_PROGRAMS} ${DOS_GUIDE} ${DOS_DIZ}
      DEPENDS ${DOS_PROGRAM_TARGETS} ${DOS_PROGRAMS} ${DOS_GUIDE} ${DOS_DIZ}
      COMMENT "Packing the DOS release ${DOS_RELEASE_NAME}.ZIP"
      VERBATIM)
    add_custom_target(dos_release ALL DEPENDS ${DOS_RELEASE_ZIP})
  else()
    message(STATUS "zip not found: the DOS release archive is not made")
  endif()

  install(FILES ${DOS_PROGRAMS} ${DOS_GUIDE} DESTINATION ${CMAKE_INSTALL_DATADIR}/nodeglass/dos)
endif()
