list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qcfasm)
# Started first by a parallel ctest (they take long).
set(VEYRA_SLOW_SUITES HttpDownloaderTest)
