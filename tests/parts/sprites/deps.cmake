# Pictures of the sprite tests are written by the converter's writers into the packer's memory archive.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_cgconv veyra_qpapack veyra_images veyra_graphics)
# Definition data of the sprites is parsed from text by the definition reader.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_data)
# Text parts draw with a font pack written by the font pack tool's writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_fontpack)
# The movie parts play the sample movie through the real player and sound engine.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qmovplay veyra_sample_movie)
# The GPU tests run the parts engine's frame through the "PartsEngine" library.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_parts_library)
