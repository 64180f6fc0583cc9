# Keys played along in the editor on a private X display: the real page and helper, a processor
# called in real time, and real presses through XTest. Its own folder keeps the helper away from
# the headless suites.
pkg_check_modules(TG_KEYS_XTST REQUIRED IMPORTED_TARGET xtst x11)
tg_add_test_executable(KeysDisplayTests ${CMAKE_CURRENT_SOURCE_DIR}/display/KeysDisplayTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/XTestPointer.cpp)
target_link_libraries(KeysDisplayTests PRIVATE PkgConfig::TG_KEYS_XTST)
set_target_properties(KeysDisplayTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/keys-display)
add_dependencies(KeysDisplayTests tg-webhost)
add_custom_command(TARGET KeysDisplayTests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tg-webhost> $<TARGET_FILE_DIR:KeysDisplayTests>/)

add_test(NAME KeysDisplay
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh $<TARGET_FILE:KeysDisplayTests>)
set_tests_properties(KeysDisplay PROPERTIES TIMEOUT 300 LABELS "display")
