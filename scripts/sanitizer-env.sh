# Sanitizer settings shared by the test and fuzz scripts: halt on the first
# report, except the ones inside JUCE or system libraries that the committed
# suppression files list with their reasons.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:allocator_may_return_null=1:suppressions=$ROOT/tests/sanitizers/asan.supp"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$ROOT/tests/sanitizers/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/sanitizers/tsan.supp"

# The build that the sanitizer tests and the fuzz targets share: clang with
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage, in
# Debug so that JUCE's assertions and leak detector stay live.
SANITIZE_BUILD="$ROOT/build/sanitize"
configure_sanitize_build() {
    # lld: the BFD linker takes many minutes over the instrumented plug-in.
    # Shards: each test program runs as a few processes, not one per test
    # (see tests/CMakeLists.txt).
    CC=clang CXX=clang++ configure "$SANITIZE_BUILD" Debug -DZEMBLA_TESTING=ON -DZEMBLA_BUILD_TESTS=ON -DZEMBLA_FUZZ=ON -DZEMBLA_TEST_SHARDS=8 \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld
}
