# Run by CPack on its staging folder before it packs: strips the programs as
# Debian's dh_strip does, which also drops the sections only a debugger or a
# compiler's signature needs (CPACK_STRIP_FILES strips symbols only).
file(GLOB programs ${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*)
if(NOT programs)
  message(FATAL_ERROR "no programs to strip under ${CPACK_TEMPORARY_DIRECTORY}/usr/bin")
endif()
foreach(program IN LISTS programs)
  execute_process(
    COMMAND ${CPACK_PAGIRO_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
