# The Extract screen in the editor on a private X display: the real page and helper, the
# demo loop's groove, and a WAV file dragged from the desktop. Its own folder keeps the
# helper away from the headless suites.
tg_add_test_executable(ExtractDisplayTests ${CMAKE_CURRENT_SOURCE_DIR}/display/ExtractDisplayTests.cpp)
set_target_properties(ExtractDisplayTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/extract-display)
target_compile_definitions(ExtractDisplayTests PRIVATE
  TG_ARTEFACTS_DIR="${CMAKE_BINARY_DIR}/artefacts/extract-display"
  TG_DEMO_LOOPS_DIR="${CMAKE_SOURCE_DIR}/resources"
  TG_DRAG_SOURCE="$<TARGET_FILE:DragSource>")
add_dependencies(ExtractDisplayTests tg-webhost DragSource)
add_custom_command(TARGET ExtractDisplayTests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tg-webhost> $<TARGET_FILE_DIR:ExtractDisplayTests>/)

add_test(NAME ExtractDisplay
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh $<TARGET_FILE:ExtractDisplayTests>)
# A limit for a stuck run, not a speed check: each check starts a helper and its page, which
# a loaded machine takes half a minute to do, before its analyses.
set_tests_properties(ExtractDisplay PROPERTIES TIMEOUT 900 LABELS "display")
