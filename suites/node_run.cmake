# One file of the page tests run whole by node's test runner, its results
# kept as TAP in RESULTS for the tests that read them (tap_result.cmake).
# Fails only where the file did not run: where it reported no count, or a
# count of tests other than the EXPECTED it declares (a test this build
# does not know of would go uncounted).
#   cmake -DFILE=... -DRESULTS=... -DEXPECTED=N -DPAGES=build-web/bin -P node_run.cmake
find_program(NODE node REQUIRED)
cmake_path(GET RESULTS PARENT_PATH folder)
file(MAKE_DIRECTORY ${folder})
file(REMOVE ${RESULTS})
execute_process(COMMAND ${CMAKE_COMMAND} -E env MODE13_WEB_BIN=${PAGES}
                        ${NODE} --test --test-reporter=tap --test-reporter-destination=${RESULTS} ${FILE}
                RESULT_VARIABLE status)
if(NOT EXISTS ${RESULTS})
  message(FATAL_ERROR "node ran no tests of ${FILE}: ${status}")
endif()
file(STRINGS ${RESULTS} counts REGEX "^# tests [0-9]+$")
string(REGEX REPLACE "^# tests " "" ran "${counts}")
if(NOT ran STREQUAL EXPECTED)
  file(READ ${RESULTS} text)
  message(FATAL_ERROR "${FILE} declares ${EXPECTED} tests, node ran '${ran}':\n${text}")
endif()
message("${FILE}: ${ran} tests run (exit code ${status})")
