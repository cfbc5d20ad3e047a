# The library runs assembled programs over a real parts engine with pictures
# from the packer's memory archive.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_cgconv veyra_qpapack veyra_images veyra_graphics veyra_data
     veyra_parts_construction veyra_mainsystem)
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qcfasm)
# Text parts draw with a font pack written by the font pack tool's writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_fontpack)
# Flats, construction steps and movies of the media functions come from the project's writers.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_flatpack veyra_qmovplay veyra_qmovenc)
