# Fails when the module reference in the source tree differs from what the
# built host prints for the built libraries.
#   cmake -DHOST=wexa-host -DREFERENCE=docs/modules.md -DOUTPUT=new.md -P check_reference.cmake
execute_process(COMMAND ${HOST} --reference
                OUTPUT_VARIABLE made
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${HOST} --reference failed (${result})")
endif()
file(WRITE ${OUTPUT} "${made}")
file(READ ${REFERENCE} kept)
if(NOT made STREQUAL kept)
  execute_process(COMMAND diff -u ${REFERENCE} ${OUTPUT})
  message(FATAL_ERROR "${REFERENCE} differs from the build; make it again with\n"
                      "  ${HOST} --reference > ${REFERENCE}")
endif()
