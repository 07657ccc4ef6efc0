# npm ci in FOLDER where its node_modules is missing or older than its
# package-lock.json; under a lock, since more than one build may ask at once.
#   cmake -DNPM=npm -DFOLDER=web -P npm_ci.cmake
file(LOCK ${FOLDER}/.node_modules.lock GUARD PROCESS TIMEOUT 600)
set(installed ${FOLDER}/node_modules/.package-lock.json)
if(EXISTS ${installed} AND ${installed} IS_NEWER_THAN ${FOLDER}/package-lock.json)
  return()
endif()
message(STATUS "Installing ${FOLDER}/package.json's packages from npm")
execute_process(COMMAND ${NPM} ci --no-audit --no-fund --silent WORKING_DIRECTORY ${FOLDER}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci in ${FOLDER} failed: ${status}")
endif()
