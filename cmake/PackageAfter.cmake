# After cpack has made its packages (CPACK_PACKAGE_FILES, before it copies
# them out): the mode of each member of a .deb's ar archive set to 644 (cpack
# takes the modes of the files it packs, which the umask shaped), and the
# SHA-256 sum of each package printed.
file(WRITE ${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode "100644  ")
foreach(package ${CPACK_PACKAGE_FILES})
  if(package MATCHES "\\.deb$")
    # After "!<arch>\n", each member: a 60-byte header (its mode at 40, 8
    # bytes; its size at 48, 10 bytes), its data, a byte to make it even.
    file(SIZE ${package} end)
    set(at 8)
    while(at LESS end)
      file(READ ${package} header OFFSET ${at} LIMIT 60)
      string(SUBSTRING "${header}" 48 10 size)
      string(STRIP "${size}" size)
      if(NOT size MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${package}: no ar member header at ${at}")
      endif()
      math(EXPR mode_at "${at} + 40")
      execute_process(COMMAND dd of=${package} bs=1 seek=${mode_at} count=8 conv=notrunc status=none
                      INPUT_FILE ${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "${package}: dd could not set a member's mode (${status})")
      endif()
      math(EXPR at "${at} + 60 + ${size} + ${size} % 2")
    endwhile()
  endif()
  file(SHA256 ${package} sum)
  get_filename_component(name ${package} NAME)
  message(STATUS "SHA-256 ${sum}  ${name}")
endforeach()
