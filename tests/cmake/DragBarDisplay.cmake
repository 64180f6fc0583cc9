# The editor's drag bar on a private X display: its pixels, a desktop drag of the export onto
# a GTK drop target, and a click that saves through the desktop's dialog (a stand-in zenity).
# No web helper sits beside this program: the bar does not need the page.
tg_add_test_executable(DragBarDisplayTests ${CMAKE_CURRENT_SOURCE_DIR}/display/DragBarDisplayTests.cpp)
set_target_properties(DragBarDisplayTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/dragbar-display)

pkg_check_modules(TG_DROP_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
add_executable(DropTarget ${CMAKE_CURRENT_SOURCE_DIR}/display/DropTarget.c)
target_link_libraries(DropTarget PRIVATE PkgConfig::TG_DROP_GTK)
set_target_properties(DropTarget PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/dragbar-display)
add_dependencies(DragBarDisplayTests DropTarget)

target_compile_definitions(DragBarDisplayTests PRIVATE
  TG_ARTEFACTS_DIR="${CMAKE_BINARY_DIR}/artefacts/dragbar-display"
  TG_DROP_TARGET="$<TARGET_FILE:DropTarget>"
  TG_STUB_DIALOGS="${CMAKE_CURRENT_SOURCE_DIR}/display/stub-dialogs")

add_test(NAME DragBarDisplay
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh $<TARGET_FILE:DragBarDisplayTests>)
set_tests_properties(DragBarDisplay PROPERTIES TIMEOUT 300 LABELS "display")
