# Text comes from a pack of the font pack tool's writer.
set(VEYRA_FUZZ_DEPS veyra_parts_sprites veyra_fontpack)
