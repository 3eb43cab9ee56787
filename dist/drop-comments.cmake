# Run by CPack on the staged files before they are packed: the compilers' version notes in
# .comment are of no use in an installed program, and Debian's own packages drop them too.
# The build's own objcopy: a cross build's is the one that reads its programs.
set(OBJCOPY ${CPACK_VEXALINE_OBJCOPY})
if(NOT OBJCOPY)
  find_program(OBJCOPY objcopy REQUIRED)
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/games/*"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/vexaline-video.so")
foreach(program IN LISTS staged)
  execute_process(COMMAND ${OBJCOPY} --remove-section=.comment ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
