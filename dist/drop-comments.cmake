# Run by CPack on the staged files before they are packed: the compilers' version notes in
# .comment are of no use in an installed program, and Debian's own packages drop them too.
find_program(OBJCOPY objcopy REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/games/*"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/vexaline-video.so")
foreach(program IN LISTS staged)
  execute_process(COMMAND ${OBJCOPY} --remove-section=.comment ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
