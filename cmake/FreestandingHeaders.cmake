# What the freestanding checks of the core need from the compiler.

# Copies the compiler's own <stdint.h> and <stddef.h>, and whatever those
# include in a freestanding compile (GCC's stdint-gcc.h, Clang's
# __stddef_max_align_t.h), into `dest`, keeping their places relative to the
# compiler's header folder. The compiler itself lists them (-M). Sets
# `result` to ON when that worked; otherwise says why the checks are skipped.
function(nodeglass_freestanding_headers dest result)
  set(${result} OFF PARENT_SCOPE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    message(STATUS "Freestanding core checks skipped: they need GCC or Clang, "
                   "not ${CMAKE_CXX_COMPILER_ID}")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                  OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT IS_ABSOLUTE "${dir}" OR NOT EXISTS "${dir}/stdint.h")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
                    OUTPUT_VARIABLE resource OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(dir "${resource}/include")
  endif()
  if(NOT IS_ABSOLUTE "${dir}" OR NOT EXISTS "${dir}/stdint.h" OR NOT EXISTS "${dir}/stddef.h")
    message(STATUS "Freestanding core checks skipped: the compiler's own stdint.h and "
                   "stddef.h were not found")
    return()
  endif()

  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/freestanding-probe.cpp)
  file(WRITE ${probe} "#include <stdint.h>\n#include <stddef.h>\n")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -ffreestanding -nostdinc -nostdinc++
                          -isystem ${dir} -M -x c++ ${probe}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE deps ERROR_VARIABLE err)
  file(REMOVE ${probe})
  if(NOT rc EQUAL 0)
    message(STATUS "Freestanding core checks skipped: the compiler's stdint.h and stddef.h "
                   "do not compile on their own: ${err}")
    return()
  endif()
  string(REPLACE "\\\n" " " deps "${deps}")
  string(REGEX REPLACE "^[^:]*:" "" deps "${deps}")
  separate_arguments(deps UNIX_COMMAND "${deps}")

  file(REMOVE_RECURSE ${dest})
  file(MAKE_DIRECTORY ${dest})
  foreach(header ${deps})
    if(header STREQUAL probe)
      continue()
    endif()
    file(RELATIVE_PATH rel ${dir} ${header})
    if(rel MATCHES "^\\.\\./" OR IS_ABSOLUTE "${rel}")
      message(STATUS "Freestanding core checks skipped: the compiler's stdint.h or stddef.h "
                     "reaches ${header}, outside its own headers")
      return()
    endif()
    get_filename_component(sub ${rel} DIRECTORY)
    file(COPY ${header} DESTINATION ${dest}/${sub})
  endforeach()
  set(${result} ON PARENT_SCOPE)
endfunction()

# Whether the core can be compiled in the 16-bit code model (FREESTANDING_FLAGS
# and M16_FLAGS) and its objects linked as i386 ELF for the symbol check.
# x86 GCC and Clang can; a compiler for another machine cannot, and the
# 16-bit checks are skipped with a message.
function(nodeglass_check_m16 result)
  set(${result} OFF PARENT_SCOPE)
  include(CheckCXXSourceCompiles)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  list(JOIN FREESTANDING_FLAGS " " fs)
  list(JOIN M16_FLAGS " " m16)
  set(CMAKE_REQUIRED_FLAGS "${fs} ${m16}")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("
#include <stdint.h>
#include <stddef.h>
int32_t Scaled(int32_t a, int16_t b) { return a / b; }
int main() { return 0; }
" NODEGLASS_COMPILES_M16)
  if(NOT NODEGLASS_COMPILES_M16)
    message(STATUS "16-bit core checks skipped: ${CMAKE_CXX_COMPILER} cannot compile -m16")
    return()
  endif()
  find_program(NODEGLASS_LD NAMES ld ld.bfd)
  find_program(NODEGLASS_NM NAMES nm)
  set(emulations "")
  if(NODEGLASS_LD)
    execute_process(COMMAND ${NODEGLASS_LD} -V OUTPUT_VARIABLE emulations ERROR_QUIET)
  endif()
  if(NOT NODEGLASS_NM OR NOT emulations MATCHES "elf_i386")
    message(STATUS "16-bit core symbol check skipped: it needs ld with elf_i386 and nm")
    return()
  endif()
  message(STATUS "16-bit core checks: on")
  set(${result} ON PARENT_SCOPE)
endfunction()
