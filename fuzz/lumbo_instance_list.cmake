set(VEYRA_FUZZ_DEPS veyra_engine3d_scene veyra_platform)
# The seeds are instance lists written by CInstanceList::Save (--write-seeds).
