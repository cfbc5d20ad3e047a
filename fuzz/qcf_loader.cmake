set(VEYRA_FUZZ_DEPS veyra_vm veyra_base veyra_platform)
