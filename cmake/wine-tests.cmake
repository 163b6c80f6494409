# Test fixtures and helpers for running tests under Wine.
#
# Fixture "wine": the prefix exists and one persistent wineserver serves the whole run; it is stopped
# (for this prefix only) when the run ends.
# Fixture "registered": JKVARIANT.OCX is registered with regsvr32 in that prefix.

add_test(NAME wine.start COMMAND ${JK_WINE_RUN} --start)
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
add_test(NAME wine.stop COMMAND ${JK_WINE_RUN} --stop)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

# jk_add_gtest(<target> SOURCES ... [LIBS ...] [DIR <output dir>] [FIXTURES ...])
# One GoogleTest program, run as one ctest test under Wine.
function(jk_add_gtest target)
  cmake_parse_arguments(ARG "" "DIR" "SOURCES;LIBS;FIXTURES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  if(ARG_DIR)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ARG_DIR})
  endif()
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED "wine;${ARG_FIXTURES}")
endfunction()

# jk_add_wine_test(<name> COMMAND ... [FIXTURES ...] [PASS_REGEX <regex>])
# Any Windows command (cscript, regsvr32, a test program) run under Wine as one ctest test.
function(jk_add_wine_test name)
  cmake_parse_arguments(ARG "" "PASS_REGEX" "COMMAND;FIXTURES" ${ARGN})
  add_test(NAME ${name} COMMAND ${JK_WINE_RUN} ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "wine;${ARG_FIXTURES}")
  if(ARG_PASS_REGEX)
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${ARG_PASS_REGEX}")
  endif()
endfunction()
