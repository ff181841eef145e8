# The release's date, which the DOS archive and the Debian package give
# every file they hold, so that two builds of one commit give the same
# bytes: SOURCE_DATE_EPOCH when it is set (at configure time), else the time
# of the last commit, else the time of CMakeLists.txt (an unpacked source
# archive keeps it). NODEGLASS_SOURCE_DATE_EPOCH holds it in seconds since
# 1970 (UTC), NODEGLASS_SOURCE_DATE_FILE a file of the build that changes
# only when the date does, for the steps that depend on it. A new commit
# (or a checkout) configures the tree again.

set(NODEGLASS_SOURCE_DATE_EPOCH "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}': not seconds since 1970")
  endif()
  set(NODEGLASS_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
  set(source_date_from "SOURCE_DATE_EPOCH")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_status ERROR_QUIET)
    if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(NODEGLASS_SOURCE_DATE_EPOCH ${commit_time})
      set(source_date_from "the last commit")
      # HEAD's log grows with each commit, reset and checkout; HEAD itself
      # where the log is not kept.
      foreach(what logs/HEAD HEAD)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${what}
                        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        get_filename_component(path "${path}" ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
        if(EXISTS "${path}")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
        endif()
      endforeach()
    endif()
  endif()
  if(NODEGLASS_SOURCE_DATE_EPOCH STREQUAL "")
    file(TIMESTAMP ${CMAKE_SOURCE_DIR}/CMakeLists.txt NODEGLASS_SOURCE_DATE_EPOCH "%s" UTC)
    set(source_date_from "the time of CMakeLists.txt")
  endif()
endif()
# DOS and ZIP dates begin in 1980.
if(NODEGLASS_SOURCE_DATE_EPOCH LESS 315532800)
  message(FATAL_ERROR "The release date ${NODEGLASS_SOURCE_DATE_EPOCH} (from ${source_date_from}) "
                      "lies before 1980, where DOS dates begin")
endif()
# The date as a text: string(TIMESTAMP) shows SOURCE_DATE_EPOCH's time
# when it is set, so it is set for that moment.
set(ENV{SOURCE_DATE_EPOCH} ${NODEGLASS_SOURCE_DATE_EPOCH})
string(TIMESTAMP NODEGLASS_SOURCE_DATE "%Y-%m-%d %H:%M:%S UTC" UTC)
if(NOT source_date_from STREQUAL "SOURCE_DATE_EPOCH")
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
message(STATUS "Release date: ${NODEGLASS_SOURCE_DATE} (from ${source_date_from})")
set(NODEGLASS_SOURCE_DATE_FILE ${CMAKE_BINARY_DIR}/source-date-epoch)
file(CONFIGURE OUTPUT ${NODEGLASS_SOURCE_DATE_FILE} CONTENT "${NODEGLASS_SOURCE_DATE_EPOCH}\n")
