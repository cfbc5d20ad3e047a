# CGs of the harness come from the converter's writers through the packer's memory archive.
set(VEYRA_FUZZ_DEPS veyra_parts_sprites veyra_cgconv veyra_qpapack)
