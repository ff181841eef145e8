# Packs the DOS release archive; the build runs it as
#   cmake -DZIP_PROGRAM=zip -DARCHIVE=NGLAS110.ZIP -DSTAGE=dir -DDATE_FILE=file
#         -DFILES="a;b;..." -DSUMS=file -P DosArchive.cmake
# Each of FILES is copied into STAGE (a directory of its own: the files
# configured or built elsewhere keep their times), given mode 644 and the
# release's date (the number in DATE_FILE), and packed in
# the order given under its own name: DOS attributes only, no extra fields,
# the time as UTC. So the same files and date give the same bytes, in any
# directory, time zone or umask. Then the SHA-256 sums of the archive and of
# its programs (*.COM) are printed and written to SUMS, as sha256sum writes
# them.
file(READ ${DATE_FILE} epoch)
string(STRIP "${epoch}" epoch)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
set(staged "")
foreach(f ${FILES})
  get_filename_component(name ${f} NAME)
  file(COPY_FILE ${f} ${STAGE}/${name})
  file(CHMOD ${STAGE}/${name} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND staged ${name})
endforeach()
execute_process(COMMAND touch -d @${epoch} ${staged} WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "touch could not date the archive's files (${status})")
endif()
# A fresh archive each time (zip would otherwise add to the old one).
file(REMOVE ${ARCHIVE})
set(ENV{TZ} UTC0)
# -X: no extra fields (Unix times and owners); -k: entries marked as made
# under DOS, with DOS attributes only; -D: no directory entries.
execute_process(COMMAND ${ZIP_PROGRAM} -q -X -k -D ${ARCHIVE} ${staged}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zip failed (${status})")
endif()

set(sums "")
foreach(f ${ARCHIVE} ${FILES})
  get_filename_component(name ${f} NAME)
  if(f STREQUAL ARCHIVE OR name MATCHES "\\.COM$")
    file(SHA256 ${f} sum)
    string(APPEND sums "${sum}  ${name}\n")
    message(STATUS "SHA-256 ${sum}  ${name}")
  endif()
endforeach()
file(WRITE ${SUMS} "${sums}")
