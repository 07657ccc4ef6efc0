# mode13-reel: headless, each program's pictures as it draws them alone; in a
# real window, Ctrl+PageDown and Ctrl+PageUp, and the reel going on by itself.
add_test(NAME reel.afresh COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/reel_test.sh ${CMAKE_BINARY_DIR}/bin)
foreach(case reel reelcycle)
  add_test(NAME window.${case}
    COMMAND ${no_leftovers} ${CMAKE_CURRENT_SOURCE_DIR}/window_test.sh ${CMAKE_BINARY_DIR}/bin ${case})
endforeach()
