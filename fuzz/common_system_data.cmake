set(VEYRA_FUZZ_DEPS veyra_vmlib veyra_vm veyra_base veyra_platform)
