# Your own sounds in the editor on a private X display: the real page and helper, with the
# editor's file chooser answered by a stand-in zenity that the suite writes first on its search
# path. Its own folder keeps the helper away from the headless suites.
tg_add_test_executable(SampleChooserDisplayTests ${CMAKE_CURRENT_SOURCE_DIR}/display/SampleChooserDisplayTests.cpp)
set_target_properties(SampleChooserDisplayTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/samples-display)
target_compile_definitions(SampleChooserDisplayTests PRIVATE
  TG_ARTEFACTS_DIR="${CMAKE_BINARY_DIR}/artefacts/samples-display"
  TG_DEMO_LOOPS_DIR="${CMAKE_SOURCE_DIR}/resources")
add_dependencies(SampleChooserDisplayTests tg-webhost)
add_custom_command(TARGET SampleChooserDisplayTests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tg-webhost> $<TARGET_FILE_DIR:SampleChooserDisplayTests>/)

add_test(NAME SampleChooserDisplay
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh $<TARGET_FILE:SampleChooserDisplayTests>)
# A limit for a stuck run, not a speed check: each of its checks starts a helper and its
# page, which a loaded machine takes half a minute to do, before the demo loop's analysis.
set_tests_properties(SampleChooserDisplay PROPERTIES TIMEOUT 1200 LABELS "display")
