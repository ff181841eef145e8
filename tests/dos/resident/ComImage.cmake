# com_image(NAME DIR SOURCE...): NAME.COM in the current build directory, a
# 16-bit tiny-model image of the sources in DIR with the small start-up and
# DOS helpers of this folder; ${NAME}_COM names the file.
set(COM_RUNTIME_DIR ${CMAKE_CURRENT_LIST_DIR})
set(COM_IMAGE_FLAGS -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector -Os -nostdinc++
    -Wall -Wextra -Werror -I${COM_RUNTIME_DIR})

function(com_image name dir)
  set(objects)
  foreach(src ${ARGN})
    if(src STREQUAL "Dos.cpp" OR src STREQUAL "Start.S")
      set(path ${COM_RUNTIME_DIR}/${src})
    else()
      set(path ${dir}/${src})
    endif()
    set(obj ${CMAKE_CURRENT_BINARY_DIR}/${name}.${src}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_CXX_COMPILER} ${COM_IMAGE_FLAGS} -c ${path} -o ${obj}
      DEPENDS ${path} ${COM_RUNTIME_DIR}/HookState.h ${COM_RUNTIME_DIR}/GarbleState.h ${COM_RUNTIME_DIR}/Dos.h
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(com ${CMAKE_CURRENT_BINARY_DIR}/${name}.COM)
  add_custom_command(OUTPUT ${com}
    COMMAND ld -m elf_i386 -nostdlib -T ${COM_RUNTIME_DIR}/Com.ld -o ${com} ${objects}
    DEPENDS ${objects} ${COM_RUNTIME_DIR}/Com.ld
    VERBATIM)
  add_custom_target(${name}_com ALL DEPENDS ${com})
  set(${name}_COM ${com} PARENT_SCOPE)
endfunction()
