// Linked into every test program: the build's paths and the sanitizer
// settings, put into the environment before main so that the tests and every
// program they start see them.
#include <cstdlib>

extern "C" {
// Read by the sanitizer runtimes of this process at start-up.
const char* __lsan_default_options() { return "suppressions=" VANTOR_LSAN_SUPP ":print_suppressions=0"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
}

namespace {
struct TestEnvironment {
    TestEnvironment() {
        setenv("VANTOR_SOURCE_DIR", VANTOR_SOURCE_DIR, 0);
        setenv("VANTOR_BUILD_DIR", VANTOR_BUILD_DIR, 0);
        setenv("VANTOR_RUN_DIR", VANTOR_RUN_DIR, 0);
        // For child programs built with the sanitizers.
        setenv("LSAN_OPTIONS", "suppressions=" VANTOR_LSAN_SUPP ":print_suppressions=0", 0);
        setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 0);
    }
} test_environment;
}  // namespace
