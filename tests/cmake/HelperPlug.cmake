# The helper's embedded window, focused before the helper shows it, on a private X display.
tg_add_test_executable(HelperPlugTests ${CMAKE_CURRENT_SOURCE_DIR}/display/HelperPlugDisplayTests.cpp)
add_test(NAME HelperPlug
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh $<TARGET_FILE:HelperPlugTests>)
set_tests_properties(HelperPlug PROPERTIES TIMEOUT 120 LABELS "display")
