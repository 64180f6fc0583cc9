# The editor's bridge end to end on a private X display: the real page, the real helper.
tg_add_test_executable(BridgeDisplayTests ${CMAKE_SOURCE_DIR}/tests/bridge-display/BridgeDisplayTests.cpp)
set_target_properties(BridgeDisplayTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/bridge-display)
add_dependencies(BridgeDisplayTests tg-webhost)
add_custom_command(TARGET BridgeDisplayTests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tg-webhost> $<TARGET_FILE_DIR:BridgeDisplayTests>/)

add_test(NAME BridgeDisplay
  COMMAND ${CMAKE_SOURCE_DIR}/tests/display/with-xvfb.sh $<TARGET_FILE:BridgeDisplayTests>)
set_tests_properties(BridgeDisplay PROPERTIES TIMEOUT 300 LABELS "display")
