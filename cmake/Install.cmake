# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of the same files.

# The programs are installed stripped, as a package holds them; a run of
# cmake_install.cmake with -DCMAKE_INSTALL_DO_STRIP=0 keeps their symbols.
install(CODE "if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)
  set(CMAKE_INSTALL_DO_STRIP 1)
endif()")
if(TARGET nodeglass)
  install(TARGETS nodeglass RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET mkbbs)
  install(TARGETS mkbbs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Manual pages, compressed as Debian installs them when gzip is there.
set(NODEGLASS_MAN_PAGES ${CMAKE_SOURCE_DIR}/docs/nodeglass.1 ${CMAKE_SOURCE_DIR}/docs/mkbbs.1)
find_program(GZIP_PROGRAM gzip)
set(man_installed "")
foreach(page ${NODEGLASS_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  if(GZIP_PROGRAM)
    set(out ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${GZIP_PROGRAM} -9nc ${page} > ${out}
      DEPENDS ${page} VERBATIM)
    list(APPEND man_installed ${out})
  else()
    list(APPEND man_installed ${page})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_installed})
install(FILES ${man_installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The sysop's README and the pictures it shows, beside it as it links them,
# and the copyright file where Debian keeps it.
include(cmake/SysopReadme.cmake)
install(FILES ${SYSOP_README} DESTINATION ${CMAKE_INSTALL_DOCDIR})
foreach(picture ${SYSOP_README_PICTURES})
  get_filename_component(dir ${picture} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${picture} DESTINATION ${CMAKE_INSTALL_DOCDIR}/${dir})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/docs/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME nodeglass)
set(CPACK_PACKAGE_VENDOR "Nodeglass maintainers")
set(CPACK_PACKAGE_CONTACT "Nodeglass maintainers <maintainers@nodeglass.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "status door for Searchlight BBS nodes")
set(CPACK_PACKAGE_DESCRIPTION
"While a caller is on line, the BBS starts the door on the caller's node. It
reads the BBS's own data files (CONFIG.SL2, USER.SL2, NODES.SL2), paints one
80-column colour screen of the caller's account, the node and the system,
waits for one key, counts down and hands the caller back to the BBS.
Its line is a terminal, a pseudo-terminal, a socket or a pipe; it speaks
UTF-8 or code page 437, maps DOS drive letters to host directories and
shares the BBS files with the other nodes without leaving a lock behind.
The package also holds mkbbs, which writes a demo BBS directory and shows
what an existing one holds.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY nodeglass)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends computed from the binaries when dpkg-shlibdeps (dpkg-dev) and file
# are there; otherwise the package names none.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
find_program(FILE_PROGRAM file)
if(DPKG_SHLIBDEPS_PROGRAM AND FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps or file not found: the Debian package names no dependencies")
endif()
include(CPack)
