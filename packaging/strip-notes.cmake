# Run by CPack once the package's files are staged and stripped: removes the
# compiler's .comment and .note sections from the programs, as Debian's own
# package tools do, so the package holds only what runs. The module that
# prints as PDF is code the programs run too.
file(GLOB programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*)
file(GLOB_RECURSE modules ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/lib/*.so)
list(APPEND programs ${modules})
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_HZ_STRIP} --remove-section=.comment --remove-section=.note ${program}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CPACK_HZ_STRIP} could not strip ${program}")
  endif()
endforeach()
