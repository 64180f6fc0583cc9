# The fuzz build: everything compiled here, the framework's modules included, carries the
# fuzzer's coverage and the address and undefined-behaviour sanitizers. Only the harnesses
# are built in it (target fuzz-harnesses); the deliverables and the test suites are not.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz build needs clang (CXX=clang++-14), not ${CMAKE_CXX_COMPILER_ID}")
endif()

# Undefined behaviour stays recoverable so that ubsan.supp can let the framework's harmless cases
# pass; the harnesses make every other report fatal (FuzzOptions.cpp).
add_compile_options(
  -fsanitize=fuzzer-no-link,address,undefined
  -fno-omit-frame-pointer
  -g)
add_link_options(-fsanitize=address,undefined)

set(TG_BUILD_TESTS OFF)
set(TG_BUILD_BENCH OFF)
