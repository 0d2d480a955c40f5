# Fails the test run when src/number_text/unicode_digits.hpp no longer matches
# what tools/unicode_digits/generate.mjs makes from the pinned Unicode data.
# Include after enable_testing(). Without node there is no test; without
# `npm ci --prefix tools/unicode_digits` the generator exits 77 and CTest
# reports the test as skipped.
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE)
  add_test(
    NAME unicode_digits_table_is_current
    COMMAND ${NODE_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/unicode_digits/generate.mjs --check)
  set_tests_properties(unicode_digits_table_is_current PROPERTIES SKIP_RETURN_CODE 77)
else()
  message(STATUS "node not found: unicode_digits_table_is_current is not added")
endif()
