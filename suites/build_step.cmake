# One build of another kind, as a test: configures FOLDER with PRESET where it
# has no build files yet (a configure that failed leaves a cache but none),
# then builds TARGETS (a list; all where empty). Extra cache settings for the
# configure: CONFIGURE_ARGS (a list).
#   cmake -DSOURCE=... -DPRESET=... -DFOLDER=... [-DTARGETS=...] [-DCONFIGURE_ARGS=...] -P build_step.cmake
if(NOT EXISTS ${FOLDER}/build.ninja)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${PRESET} -S ${SOURCE} -B ${FOLDER} ${CONFIGURE_ARGS}
                  WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring ${FOLDER} with the ${PRESET} preset failed")
  endif()
endif()
set(target_args)
if(TARGETS)
  set(target_args --target ${TARGETS})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${FOLDER} ${target_args} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building ${FOLDER} failed")
endif()
