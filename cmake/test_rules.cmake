# Rules every CTest entry of the suite follows, whoever adds it, so that an entry fails
# where it would otherwise pass without having checked anything:
# - a time limit (WISEFFT_TEST_TIMEOUT unless the entry sets its own): a deadlock fails the
#   run instead of hanging it;
# - status 77 is a skip, and shows as one (the test programs' main, tests/test_outcome.h,
#   and the scripts give it);
# - output in which GoogleTest says it ran no case fails the entry: a filter that matches
#   nothing, a renamed or disabled case, a program with GoogleTest's own main.
# Entries of add_test get them when their directory is done, discovered GoogleTest cases
# through gtest_discover_tests below; a property an entry sets itself wins.
# FindGTest includes GoogleTest afresh, which would undo the gtest_discover_tests below:
# the suite finds GoogleTest here, once.
include_guard(GLOBAL)
if(WISEFFT_TESTS)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Under valgrind on two loaded CPUs the tests that plan many lengths take minutes
# (docs/robustness.md): the limit leaves room for a busier machine still.
set(WISEFFT_TEST_TIMEOUT 900 CACHE STRING
  "Seconds a test may run unless it sets its own limit (enough under valgrind on a loaded machine)")
# GoogleTest's line for a run of nothing; no brackets, which would bind list elements
# together on their way through gtest_discover_tests.
set(WISEFFT_NO_TEST_RAN " 0 tests from 0 test suites ran")

function(wisefft_apply_test_rules)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    foreach(rule TIMEOUT SKIP_RETURN_CODE)
      get_test_property(${test} ${rule} value)
      if(NOT value)
        set(default ${WISEFFT_TEST_TIMEOUT})
        if(rule STREQUAL SKIP_RETURN_CODE)
          set(default 77)
        endif()
        set_tests_properties(${test} PROPERTIES ${rule} ${default})
      endif()
    endforeach()
    get_test_property(${test} FAIL_REGULAR_EXPRESSION fail)
    if(NOT fail)
      set(fail "")
    endif()
    list(APPEND fail "${WISEFFT_NO_TEST_RAN}")
    set_tests_properties(${test} PROPERTIES FAIL_REGULAR_EXPRESSION "${fail}")
  endforeach()
endfunction()

function(add_test)
  _add_test(${ARGV})
  get_property(scheduled DIRECTORY PROPERTY WISEFFT_TEST_RULES)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY WISEFFT_TEST_RULES TRUE)
    cmake_language(DEFER CALL wisefft_apply_test_rules)
  endif()
endfunction()

function(gtest_discover_tests target)
  set(rules TIMEOUT ${WISEFFT_TEST_TIMEOUT} SKIP_RETURN_CODE 77
    FAIL_REGULAR_EXPRESSION "${WISEFFT_NO_TEST_RAN}")
  set(args ${ARGN})
  list(FIND args PROPERTIES at)
  if(at EQUAL -1)
    list(APPEND args PROPERTIES ${rules})
  else()
    math(EXPR at "${at} + 1")
    list(INSERT args ${at} ${rules})
  endif()
  _gtest_discover_tests(${target} ${args})
endfunction()
