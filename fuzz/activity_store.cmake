set(VEYRA_FUZZ_DEPS veyra_parts_animation veyra_qpapack veyra_data veyra_base)
# Seeds: fuzz_activity_store --write-seeds FOLDER writes store blocks saved over
# the target's own archive, and a block of an older record version.
