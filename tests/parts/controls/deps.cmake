# Controls draw pictures the converter writes into the packer's memory archive,
# read their definitions through the definition reader and take input through
# the real main window.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_cgconv veyra_qpapack veyra_images veyra_graphics veyra_data
     veyra_parts_construction veyra_mainsystem)
# Control texts are drawn with a font pack written by the font pack tool's writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_fontpack)
# The message window's program functions run in a program the assembler writes.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qcfasm)
