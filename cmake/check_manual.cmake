# Checks that the manual page formats without a single warning. Run with
# -DGROFF=<groff> -DPAGE=<the page>.
execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "groff finds fault with ${PAGE} (status ${status}):\n${output}")
endif()
message(STATUS "${PAGE}: no warnings")
