# The framework's VST3 wrapper keeps one attachment of its event loop (its X connection and its
# message queue) to the host's run loop for all the plug-in's editors, and counts the editors
# that hold each run loop in a multiset. When one editor is removed it erases the run loop by
# value, which takes every entry of it: in a host that hands all its plug-ins one run loop (Ardour
# does) the first editor removed detaches the loop from every other editor still open. Their
# windows then never repaint (the drag bar stays unpainted), their timers and the page's messages
# stop, and their dialogs never open, until some editor is opened again.
#
# The VST3 module is built from a copy of the wrapper module in which that erase takes a single
# entry; everything else is the framework's as installed.
get_target_property(tg_vst3_wrapper_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER tg_vst3_wrapper_sources INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
list(LENGTH tg_vst3_wrapper_sources tg_vst3_wrapper_count)
if(NOT tg_vst3_wrapper_count EQUAL 1)
  message(FATAL_ERROR "the framework's VST3 wrapper source was not found among ${tg_vst3_wrapper_sources}")
endif()
get_filename_component(tg_wrapper_module "${tg_vst3_wrapper_sources}" DIRECTORY)

set(tg_wrapper_copy ${CMAKE_CURRENT_BINARY_DIR}/vst3-wrapper/juce_audio_plugin_client)
# The whole module, so that the wrapper's relative includes find the copy's neighbours.
file(COPY ${tg_wrapper_module}/ DESTINATION ${tg_wrapper_copy} PATTERN juce_VST3_Wrapper.cpp EXCLUDE)

set(tg_wrapper_file VST3/juce_VST3_Wrapper.cpp)
file(READ ${tg_wrapper_module}/${tg_wrapper_file} tg_wrapper_text)
set(tg_erase_all "hostRunLoops.erase (runLoop);")
set(tg_erase_one "if (const auto held = hostRunLoops.find (runLoop); held != hostRunLoops.end()) hostRunLoops.erase (held);")
string(FIND "${tg_wrapper_text}" "${tg_erase_all}" tg_erase_at)
if(tg_erase_at LESS 0)
  message(FATAL_ERROR "the framework's VST3 wrapper no longer erases its run loops as expected; "
                      "check whether it still detaches every editor when one is removed")
endif()
string(REPLACE "${tg_erase_all}" "${tg_erase_one}" tg_wrapper_text "${tg_wrapper_text}")
# Written only when it changes, so that configuring again does not rebuild the module.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/vst3-wrapper/patched-wrapper.cpp "${tg_wrapper_text}")
file(COPY_FILE ${CMAKE_CURRENT_BINARY_DIR}/vst3-wrapper/patched-wrapper.cpp ${tg_wrapper_copy}/${tg_wrapper_file} ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tg_wrapper_module}/${tg_wrapper_file})

get_target_property(tg_vst3_interface_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
set(tg_vst3_sources_now "")
foreach(source IN LISTS tg_vst3_interface_sources)
  if(source STREQUAL tg_vst3_wrapper_sources)
    set(source ${tg_wrapper_copy}/juce_audio_plugin_client_VST3.cpp)
  endif()
  list(APPEND tg_vst3_sources_now ${source})
endforeach()
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${tg_vst3_sources_now})
