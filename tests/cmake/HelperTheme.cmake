# The real web helper asks GTK for its dark variant, on a private X display. Its own folder
# holds the helper beside the test program.
tg_add_test_executable(HelperThemeTests ${CMAKE_CURRENT_SOURCE_DIR}/display/HelperThemeTests.cpp)
set_target_properties(HelperThemeTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/helper-theme)
add_dependencies(HelperThemeTests tg-webhost)
add_custom_command(TARGET HelperThemeTests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tg-webhost> $<TARGET_FILE_DIR:HelperThemeTests>/)

add_test(NAME HelperTheme
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh $<TARGET_FILE:HelperThemeTests>)
set_tests_properties(HelperTheme PROPERTIES TIMEOUT 120 LABELS "display")
