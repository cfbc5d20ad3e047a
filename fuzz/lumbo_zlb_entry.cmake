set(VEYRA_FUZZ_DEPS veyra_engine3d_core veyra_qpapack)
# The seeds are the entries of a folder packed by `qpapack pack --zlb` (tools/fuzz_seeds).
