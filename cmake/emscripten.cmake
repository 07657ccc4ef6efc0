# The browser build's toolchain: Emscripten's own toolchain file, from
# wherever the em-config on the PATH says Emscripten is installed.
if(NOT MODE13_EMSCRIPTEN_ROOT)
  find_program(MODE13_EM_CONFIG em-config)
  if(NOT MODE13_EM_CONFIG)
    message(FATAL_ERROR "The browser build needs Emscripten (em-config on the PATH; Debian: emscripten)")
  endif()
  execute_process(COMMAND ${MODE13_EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE root
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(MODE13_EMSCRIPTEN_ROOT ${root} CACHE PATH "Where Emscripten is installed")
endif()
include(${MODE13_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
