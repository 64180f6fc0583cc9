# A bare window of the framework on a private X display: at rest it lets the message loop
# sleep, and it still paints when asked. No web helper: the window is the framework's alone.
tg_add_test_executable(RestingWindowDisplayTests ${CMAKE_CURRENT_SOURCE_DIR}/display/RestingWindowDisplayTests.cpp)
set_target_properties(RestingWindowDisplayTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/resting-display)
add_test(NAME RestingWindowDisplay
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh $<TARGET_FILE:RestingWindowDisplayTests>)
set_tests_properties(RestingWindowDisplay PROPERTIES TIMEOUT 180 LABELS "display")
