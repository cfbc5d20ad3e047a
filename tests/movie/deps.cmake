list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qmovenc)
# The end-to-end tests play the sample movie through qmovplay's playback loop.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qmovplay veyra_sample_movie)
# Started first by a parallel ctest (they take long).
set(VEYRA_SLOW_SUITES MovieEndToEnd)
