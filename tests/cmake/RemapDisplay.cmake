# The MIDI Remap screen in the editor on a private X display: the real page and helper, files
# and folders dragged from the desktop, and the page's file inputs answered through the desktop's
# dialog (a stand-in zenity). Its own folder keeps the helper away from the headless suites.
tg_add_test_executable(RemapDisplayTests ${CMAKE_CURRENT_SOURCE_DIR}/display/RemapDisplayTests.cpp)
set_target_properties(RemapDisplayTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/remap-display)
target_compile_definitions(RemapDisplayTests PRIVATE
  TG_ARTEFACTS_DIR="${CMAKE_BINARY_DIR}/artefacts/remap-display"
  TG_DRAG_SOURCE="$<TARGET_FILE:DragSource>"
  TG_STUB_DIALOGS="${CMAKE_CURRENT_SOURCE_DIR}/display/stub-dialogs")
add_dependencies(RemapDisplayTests tg-webhost DragSource)
add_custom_command(TARGET RemapDisplayTests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tg-webhost> $<TARGET_FILE_DIR:RemapDisplayTests>/)

add_test(NAME RemapDisplay
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh $<TARGET_FILE:RemapDisplayTests>)
set_tests_properties(RemapDisplay PROPERTIES TIMEOUT 300 LABELS "display")
