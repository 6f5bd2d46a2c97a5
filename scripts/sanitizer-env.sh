# Sourced: the options of the sanitizers for the tests and the fuzz targets.
# Leaks are reported, but for the few that system libraries under Qt keep for
# the process's life (tests/sanitizers/lsan.supp). Test waits grow by
# ABONIX_TIME_SCALE, as the instrumented code runs several times slower.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ABONIX_TIME_SCALE=${ABONIX_TIME_SCALE:-10}
export QTEST_FUNCTION_TIMEOUT=$((300000 * ABONIX_TIME_SCALE))
