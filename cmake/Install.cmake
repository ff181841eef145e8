# What `cmake --install` puts under the prefix, and the Debian package that
# `cpack -G DEB` makes of the same files.

# The figures and messages the guides and manual pages are made from.
include(cmake/Facts.cmake)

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

# Manual pages and the record of changes, compressed as Debian installs
# them when gzip is there (-n: no name or time in the gzip header).
find_program(GZIP_PROGRAM gzip)
# nodeglass_gzipped(OUT SOURCE NAME): OUT is the file to install as NAME,
# SOURCE compressed into NAME.gz, or SOURCE itself without gzip.
function(nodeglass_gzipped out source name)
  if(GZIP_PROGRAM)
    set(gz ${CMAKE_BINARY_DIR}/doc/gz/${name}.gz)
    add_custom_command(OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc/gz
      COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${gz}
      DEPENDS ${source} VERBATIM)
    set(${out} ${gz} PARENT_SCOPE)
  else()
    set(${out} ${source} PARENT_SCOPE)
  endif()
endfunction()
# The pages as made from docs/ with the figures filled in.
set(NODEGLASS_MAN_PAGES "")
foreach(page nodeglass.1 mkbbs.1)
  nodeglass_guide(${CMAKE_SOURCE_DIR}/docs/${page} ${CMAKE_BINARY_DIR}/doc/man/${page})
  list(APPEND NODEGLASS_MAN_PAGES ${CMAKE_BINARY_DIR}/doc/man/${page})
endforeach()
set(man_installed "")
foreach(page ${NODEGLASS_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  nodeglass_gzipped(installed ${page} ${name})
  list(APPEND man_installed ${installed})
endforeach()
install(FILES ${man_installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The changelog where Debian keeps a native package's: changelog.gz.
nodeglass_gzipped(changelog_installed ${CMAKE_SOURCE_DIR}/docs/changelog changelog)
add_custom_target(man_pages ALL DEPENDS ${man_installed} ${changelog_installed})
if(GZIP_PROGRAM)
  install(FILES ${changelog_installed} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${changelog_installed} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME changelog)
endif()

# The Linux sysop's guide, made from docs/linux/sysop-guide.md, and the
# pictures it shows (docs/NAME.png, linked by name alone) beside it; the
# copyright file where Debian keeps it.
set(NODEGLASS_LINUX_GUIDE ${CMAKE_BINARY_DIR}/doc/sysop-guide.md)
nodeglass_guide(${CMAKE_SOURCE_DIR}/docs/linux/sysop-guide.md ${NODEGLASS_LINUX_GUIDE})
install(FILES ${NODEGLASS_LINUX_GUIDE} DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(READ ${NODEGLASS_LINUX_GUIDE} guide)
# Each link as "(NAME.png)" (a "]" would upset CMake's lists).
string(REGEX MATCHALL "\\([a-z_0-9]+\\.png\\)" links "${guide}")
set(NODEGLASS_LINUX_GUIDE_PICTURES "")
foreach(link ${links})
  string(REGEX REPLACE "^\\((.*)\\)$" "\\1" picture "${link}")
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/docs/${picture})
    message(FATAL_ERROR "docs/linux/sysop-guide.md shows ${picture}, which docs/ does not hold")
  endif()
  list(APPEND NODEGLASS_LINUX_GUIDE_PICTURES ${CMAKE_SOURCE_DIR}/docs/${picture})
endforeach()
list(REMOVE_DUPLICATES NODEGLASS_LINUX_GUIDE_PICTURES)
install(FILES ${NODEGLASS_LINUX_GUIDE_PICTURES} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The names of the project's own files, which a package's texts may name only
# where the package holds them or they say where they are (the DOS release
# adds its own; tests/release/check-names.sh).
set(NODEGLASS_FILE_NAMES nodeglass mkbbs nodeglass.1 mkbbs.1 sysop-guide.md changelog copyright
    LICENSE README.md DEVELOPING.md)
# The copyright file in Debian's machine-readable form, made from LICENSE:
# its copyright line and its text as the Expat licence.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission is hereby granted.*)$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the MIT licence's text")
endif()
set(NODEGLASS_COPYRIGHT_HOLDERS "${CMAKE_MATCH_1}")
# Each line of the text indented by one space, an empty line as " .".
string(REGEX REPLACE "\n$" "" licence_text "${CMAKE_MATCH_2}")
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text " ${licence_text}")
set(NODEGLASS_COPYRIGHT_FILE ${CMAKE_BINARY_DIR}/doc/copyright)
file(CONFIGURE OUTPUT ${NODEGLASS_COPYRIGHT_FILE} CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: nodeglass
Upstream-Contact: Nodeglass maintainers <maintainers@nodeglass.invalid>

Files: *
Copyright: ${NODEGLASS_COPYRIGHT_HOLDERS}
License: Expat

License: Expat
${licence_text}
")
install(FILES ${NODEGLASS_COPYRIGHT_FILE} DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
# `cpack` alone (or the build's `package` target) makes the Debian package.
set(CPACK_GENERATOR DEB)
# Every date in the package is the release's, as SOURCE_DATE_EPOCH tells
# CPack; one set when cpack runs wins. The package's SHA-256 goes beside it
# (NAME.deb.sha256) and is printed.
set(NODEGLASS_CPACK_CONFIG ${CMAKE_BINARY_DIR}/CPackNodeglass.cmake)
file(CONFIGURE OUTPUT ${NODEGLASS_CPACK_CONFIG} CONTENT
"if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${NODEGLASS_SOURCE_DATE_EPOCH})
endif()
")
set(CPACK_PROJECT_CONFIG_FILE ${NODEGLASS_CPACK_CONFIG})
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Modes as a package holds them whatever the umask, and the SHA-256 sums
# printed (cmake/PackageBefore.cmake, cmake/PackageAfter.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/PackageBefore.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/PackageAfter.cmake)
include(CPack)
