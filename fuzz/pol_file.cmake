# Seeds are written by the model writer of tools/modelpack.
set(VEYRA_FUZZ_DEPS veyra_modelpack veyra_engine3d_collision veyra_engine3d_models veyra_base)
