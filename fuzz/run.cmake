# One fuzz target under libFuzzer for SECONDS from its corpus (FOLDER/corpus/
# NAME, seeded by the target itself, and by mkbgi and pt3 for the file
# formats they write), its findings kept in FOLDER/findings/NAME/. Prints
# one line with its executions and findings; fails on any finding, or where
# libFuzzer gave no statistics. SEED fixes libFuzzer's seed where it is not 0:
# the test suite's short run then walks the same inputs every time, so a
# verdict changes with the code, not with chance. MODE13_FUZZ_SECONDS and
# MODE13_FUZZ_SEED in the environment take the place of SECONDS and SEED.
#   cmake -DFOLDER=build-fuzz -DNAME=... -DSECONDS=... -DSEED=... -P run.cmake
foreach(setting SECONDS SEED)
  if(DEFINED ENV{MODE13_FUZZ_${setting}})
    set(${setting} $ENV{MODE13_FUZZ_${setting}})
  endif()
endforeach()
set(bin ${FOLDER}/fuzz/bin/fuzz_${NAME})
set(corpus ${FOLDER}/corpus/${NAME})
set(findings ${FOLDER}/findings/${NAME})
set(log ${FOLDER}/findings/${NAME}.log)
file(REMOVE_RECURSE ${findings})
file(MAKE_DIRECTORY ${corpus} ${findings})
execute_process(COMMAND ${CMAKE_COMMAND} -E env MODE13_WRITE_SEEDS=${corpus} ${bin}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fuzz_${NAME} did not write its seeds: ${status}")
endif()
if(NAME STREQUAL driver_file)
  # The target's first byte says whether it seals the file itself.
  execute_process(COMMAND ${FOLDER}/tools/mkbgi ${findings}/VGA256.BGI COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND head -c 1 /dev/zero OUTPUT_FILE ${findings}/zero COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${findings}/zero ${findings}/VGA256.BGI
                  OUTPUT_FILE ${corpus}/VGA256.BGI COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${findings}/zero ${findings}/VGA256.BGI)
elseif(NAME STREQUAL point_file)
  foreach(shape cube lattice sphere torus helix)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                            ${FOLDER}/bin/pt3 make ${shape} ${corpus}/${shape}.pt3 --points 500
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()
execute_process(COMMAND ${bin} -seed=${SEED} -max_total_time=${SECONDS} -timeout=10
                        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=${findings}/ ${corpus}
                OUTPUT_FILE ${log} ERROR_FILE ${log})
file(STRINGS ${log} runs REGEX "^stat::number_of_executed_units:")
string(REGEX REPLACE "^stat::number_of_executed_units: *" "" runs "${runs}")
file(GLOB found ${findings}/*)
list(LENGTH found found)
if(NOT runs)
  set(runs no)
endif()
message("fuzz ${NAME} ${runs} executions in ${SECONDS} s, ${found} findings")
if(NOT found EQUAL 0 OR runs STREQUAL no)
  file(STRINGS ${log} lines REGEX "^finding:|ERROR|runtime error" LIMIT_COUNT 3)
  foreach(line IN LISTS lines)
    message("    ${line}")
  endforeach()
  message(FATAL_ERROR "fuzz_${NAME} found something: ${findings}, ${log}")
endif()
