# Fails when the module reference in the source tree differs from what the
# built host prints for the built libraries, or when the host finds an item
# it cannot describe or a note that names nothing (its "wexa-host: reference:"
# lines on standard error).
#   cmake -DHOST=wexa-host -DREFERENCE=docs/modules.md -DOUTPUT=new.md -P check_reference.cmake
execute_process(COMMAND ${HOST} --reference
                OUTPUT_VARIABLE made
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${HOST} --reference failed (${result}):\n${errors}")
endif()
string(REGEX MATCHALL "wexa-host: reference: [^\n]*" problems "${errors}")
if(problems)
  string(REPLACE ";" "\n" problems "${problems}")
  message(FATAL_ERROR "the reference is not whole:\n${problems}")
endif()
file(WRITE ${OUTPUT} "${made}")
file(READ ${REFERENCE} kept)
if(NOT made STREQUAL kept)
  execute_process(COMMAND diff -u ${REFERENCE} ${OUTPUT})
  message(FATAL_ERROR "${REFERENCE} differs from the build; make it again with\n"
                      "  ${HOST} --reference > ${REFERENCE}")
endif()
