// Default options of the sanitizer runtimes, linked into every program of a
// sanitizer or fuzzing build, so a test run from ctest, by hand or by the
// build's test discovery stops at the first report the same way. Options in
// ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS still override these.

#ifndef VORNEL_LSAN_SUPPRESSIONS
#error "VORNEL_LSAN_SUPPRESSIONS must name the leak suppression file"
#endif

// NOLINTBEGIN(bugprone-reserved-identifier): the runtimes look these names up.
extern "C" {

__attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:"
         "check_initialization_order=1:strict_init_order=1";
}

__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1";
}

__attribute__((used, visibility("default"))) const char* __lsan_default_options() {
  return "suppressions=" VORNEL_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier)
