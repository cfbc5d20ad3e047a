set(VEYRA_FUZZ_DEPS veyra_platform)
