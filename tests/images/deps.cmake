# Picture fixtures are written by the converter tool's writers; the CG manager's archives by the packer's.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_cgconv veyra_qpapack)
# The CG manager's library is called with the argument records of a small assembled program.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qcfasm)
# Font packs of the text surface tests come from the font pack tool's writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_fontpack)
