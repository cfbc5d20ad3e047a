# CGs of the harness come from the converter's writers through the packer's memory archive, its text
# from a pack of the font pack tool's writer.
set(VEYRA_FUZZ_DEPS veyra_parts_construction veyra_cgconv veyra_qpapack veyra_fontpack)
