# The built VST3 module in a small host of our own on a private X display: several instances
# whose editors share one run loop, as they do in Ardour.
get_target_property(TG_VST3_MODULE_BUNDLE ThimbleGroove_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
set(TG_VST3_SDK ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
pkg_check_modules(TG_VST3_HOST_X11 REQUIRED IMPORTED_TARGET x11)

add_executable(Vst3ModuleTests
  ${CMAKE_CURRENT_SOURCE_DIR}/host/vst3/SharedRunLoopTests.cpp
  ${TG_VST3_SDK}/pluginterfaces/base/funknown.cpp)
target_include_directories(Vst3ModuleTests PRIVATE ${TG_VST3_SDK})
target_link_libraries(Vst3ModuleTests PRIVATE GTest::gtest GTest::gtest_main PkgConfig::TG_VST3_HOST_X11 ${CMAKE_DL_LIBS})
target_compile_definitions(Vst3ModuleTests PRIVATE
  TG_VST3_MODULE="${TG_VST3_MODULE_BUNDLE}/Contents/x86_64-linux/Thimble Groove.so")
add_dependencies(Vst3ModuleTests ThimbleGroove_VST3)

add_test(NAME Vst3ModuleInASharedRunLoop
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh $<TARGET_FILE:Vst3ModuleTests>)
set_tests_properties(Vst3ModuleInASharedRunLoop PROPERTIES TIMEOUT 180 LABELS "display")
