# talvex_library(NAME SOURCES src... [DEPS target...])
#   One static library per module folder; the module's folder root is on the include path as
#   "<layer>/<module>/header.h" through the repository root.
#   The server's own libraries (under server/, test support aside) are listed in the global
#   property TALVEX_SERVER_LIBRARIES, for the test that checks every statement they hold.
function(talvex_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/server/" in_server)
  if(in_server EQUAL 0 AND NOT name MATCHES "_testing$")
    set_property(GLOBAL APPEND PROPERTY TALVEX_SERVER_LIBRARIES ${name})
  endif()
endfunction()

# talvex_test(NAME SOURCES src... [DEPS target...] [DATABASE])
#   One GoogleTest executable, run by ctest as one test. DATABASE marks suites that need the
#   local cluster (scripts/test starts it); they fail loudly when it is missing.
function(talvex_test name)
  cmake_parse_arguments(ARG "DATABASE" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(ARG_DATABASE)
    set_tests_properties(${name} PROPERTIES LABELS database)
  endif()
endfunction()
