# Steps read from definition data are parsed from text by the definition reader.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_data)
# CGs of the CG steps come from the converter's writers through an archive of the packer's.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_cgconv veyra_qpapack)
# Text steps draw with a font pack written by the font pack tool's writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_fontpack)
