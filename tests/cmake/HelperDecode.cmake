# The page inside the real web helper decodes WAV, FLAC, MP3 and Ogg files that the resource
# provider serves, on a private X display. The files are made at test time with sox, flac,
# lame and oggenc. Its own folder holds the helper beside the test program.
tg_add_test_executable(HelperDecodeTests ${CMAKE_CURRENT_SOURCE_DIR}/display/HelperDecodeTests.cpp)
set_target_properties(HelperDecodeTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/helper-decode)
add_dependencies(HelperDecodeTests tg-webhost)
add_custom_command(TARGET HelperDecodeTests POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tg-webhost> $<TARGET_FILE_DIR:HelperDecodeTests>/)

add_test(NAME HelperDecode
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/display/with-xvfb.sh $<TARGET_FILE:HelperDecodeTests>)
set_tests_properties(HelperDecode PROPERTIES TIMEOUT 120 LABELS "display")
