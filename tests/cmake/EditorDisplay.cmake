# The web view and the editor on a private X display, with the real web helper beside
# the test program. Its own folder keeps the helper away from the headless suites.
tg_add_test_executable(EditorDisplayTests ${CMAKE_CURRENT_SOURCE_DIR}/display/EditorDisplayTests.cpp)
set_target_properties(EditorDisplayTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/display)
target_compile_definitions(EditorDisplayTests PRIVATE TG_ARTEFACTS_DIR="${CMAKE_BINARY_DIR}/artefacts/editor-display")
add_dependencies(EditorDisplayTests tg-webhost)
add_custom_command(TARGET EditorDisplayTests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tg-webhost> $<TARGET_FILE_DIR:EditorDisplayTests>/)

# A file drag source for the drop test, driven by xdotool.
pkg_check_modules(TG_DRAG_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
add_executable(DragSource ${CMAKE_CURRENT_SOURCE_DIR}/display/DragSource.c)
target_link_libraries(DragSource PRIVATE PkgConfig::TG_DRAG_GTK)
set_target_properties(DragSource PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/display)
add_dependencies(EditorDisplayTests DragSource)
target_compile_definitions(EditorDisplayTests PRIVATE TG_DRAG_SOURCE="$<TARGET_FILE:DragSource>")

# A drag source that closes mid-drag, in plain Xlib so that it can quit between two steps.
pkg_check_modules(TG_DRAG_X11 REQUIRED IMPORTED_TARGET x11)
add_executable(DyingDragSource ${CMAKE_CURRENT_SOURCE_DIR}/display/DyingDragSource.c)
target_link_libraries(DyingDragSource PRIVATE PkgConfig::TG_DRAG_X11)
set_target_properties(DyingDragSource PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/display)
add_dependencies(EditorDisplayTests DyingDragSource)
target_compile_definitions(EditorDisplayTests PRIVATE TG_DYING_DRAG_SOURCE="$<TARGET_FILE:DyingDragSource>")

add_test(NAME EditorDisplay
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh $<TARGET_FILE:EditorDisplayTests>)
set_tests_properties(EditorDisplay PROPERTIES TIMEOUT 300 LABELS "display")

# The built standalone: opens at its size, shows the page, and its helper ends with it.
add_test(NAME StandaloneEditorDisplay
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh ${CMAKE_CURRENT_SOURCE_DIR}/display/standalone-editor.sh
          $<TARGET_FILE:ThimbleGroove_Standalone> ${CMAKE_BINARY_DIR}/artefacts/standalone-display)
set_tests_properties(StandaloneEditorDisplay PROPERTIES TIMEOUT 120 LABELS "display")

# The built standalone under a window manager, its window minimised and restored as a user does:
# minimised for longer than the grace after which an unseen editor's helper ends, it comes back
# with the same page, whose edit it undoes; and the page has the keyboard after the program
# starts and after the window is restored, with no click in it. Left on its desktop while another
# is shown, it comes back the same way.
foreach(check IN ITEMS "MinimisedComesBackWithItsUndo|minimise" "OnAnotherDesktopComesBackWithItsUndo|desktop"
                      "ThePageHasTheKeyboardWhenShownAndRestored|keyboard")
  string(REPLACE "|" ";" fields "${check}")
  list(GET fields 0 check_name)
  list(GET fields 1 check_mode)
  add_test(NAME StandaloneWindow.${check_name}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh ${CMAKE_CURRENT_SOURCE_DIR}/display/standalone-window.sh
            $<TARGET_FILE:ThimbleGroove_Standalone> ${CMAKE_BINARY_DIR}/artefacts/standalone-window
            ${CMAKE_CURRENT_SOURCE_DIR}/display/standalone_probe.js ${check_mode})
  set_tests_properties(StandaloneWindow.${check_name} PROPERTIES TIMEOUT 300 LABELS "display")
endforeach()
