# A drop into a real host: the drag bar's export, dragged onto Ardour's editor window on a
# virtual display, becomes a MIDI track with the export's notes. The bar's editor runs in a
# small program beside the host (the page that fills the export inside the plug-in is not
# needed for the drag itself).
find_program(TG_DROP_BASH bash REQUIRED)

add_executable(tg-bar-drag-source ${CMAKE_SOURCE_DIR}/tests/host/ardour/BarDragSource.cpp)
target_link_libraries(tg-bar-drag-source PRIVATE ThimbleGroove)
target_include_directories(tg-bar-drag-source PRIVATE ${CMAKE_SOURCE_DIR}/tests $<TARGET_PROPERTY:ThimbleGroove,INCLUDE_DIRECTORIES>)
target_compile_definitions(tg-bar-drag-source PRIVATE $<TARGET_PROPERTY:ThimbleGroove,COMPILE_DEFINITIONS>)
# Its own folder: no web helper beside it, the bar does not need the page.
set_target_properties(tg-bar-drag-source PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/bar-drag-source)

get_target_property(TG_DROP_VST3_BUNDLE ThimbleGroove_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
add_test(NAME ArdourHost.ADropFromTheBarBecomesATrack
  COMMAND ${TG_DROP_BASH} ${CMAKE_SOURCE_DIR}/tests/host/ardour/run-ardour-host.sh
          ${TG_DROP_VST3_BUNDLE} ${CMAKE_SOURCE_DIR}/tests/host/ardour/drop-from-bar.sh)
set_tests_properties(ArdourHost.ADropFromTheBarBecomesATrack PROPERTIES
  ENVIRONMENT "TG_BAR_SOURCE=$<TARGET_FILE:tg-bar-drag-source>;TG_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/artefacts/ardour-drop"
  TIMEOUT 400
  RESOURCE_LOCK ardour-host
  # Alone on the machine, as every check in the host (see ArdourHost.cmake).
  RUN_SERIAL TRUE
  LABELS "host;ardour;display")
