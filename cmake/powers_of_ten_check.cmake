# Fails the test run when src/number_text/powers_of_ten.hpp no longer matches what
# tools/powers_of_ten/generate.mjs makes (exact integer arithmetic, no data files, no
# packages). Include after enable_testing(). Without node there is no test.
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE)
  add_test(
    NAME powers_of_ten_table_is_current
    COMMAND ${NODE_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/powers_of_ten/generate.mjs --check)
else()
  message(STATUS "node not found: powers_of_ten_table_is_current is not added")
endif()
