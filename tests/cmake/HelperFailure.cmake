# The web view beside a helper that cannot start (retries, then a plain message) or that
# stops reading (the editor never waits for it), on a private X display. Its own folder,
# so the fake helper is found by this program only.
tg_add_test_executable(HelperFailureTests
  ${CMAKE_CURRENT_SOURCE_DIR}/helper/HelperFailureTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/helper/StalledHelperTests.cpp)
set_target_properties(HelperFailureTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/helper-failure)
add_custom_command(TARGET HelperFailureTests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/helper/fake-webhost.sh $<TARGET_FILE_DIR:HelperFailureTests>/tg-webhost)
add_test(NAME HelperFailure
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh $<TARGET_FILE:HelperFailureTests>)
set_tests_properties(HelperFailure PROPERTIES TIMEOUT 120 LABELS "display")
