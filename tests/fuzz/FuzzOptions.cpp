// Sanitizer settings built into every fuzz harness, so a harness run by hand behaves as under
// make fuzz: undefined behaviour ends the run like a crash, except what ubsan.supp lets pass.

extern "C" const char* __ubsan_default_options();

extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" TG_FUZZ_SOURCE_DIR "/ubsan.supp";
}
