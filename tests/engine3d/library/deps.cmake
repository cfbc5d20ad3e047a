# The library runs over a real engine object whose resource manager reads
# archives made by the packer's writers; programs are assembled by qcfasm and
# reach 3-D layer parts through the "PartsEngine" library.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack veyra_parts_library veyra_parts_sprites veyra_parts_core
     veyra_images veyra_graphics veyra_data veyra_qcfasm)
# The view histogram's card comes from the model writer of tools/modelpack.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_modelpack)
