# Pictures of the sprite tests are written by the converter's writers into the packer's memory archive.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_cgconv veyra_qpapack veyra_images veyra_graphics)
# Definition data of the sprites is parsed from text by the definition reader.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_data)
# Text parts draw with a font pack written by the font pack tool's writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_fontpack)
