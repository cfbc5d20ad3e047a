# Archives and ZLB entries come from the packer's writers; zlib is the peer of
# the CRC-32 table.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack ZLIB::ZLIB)
# The engine object meets the real parts engine through a 3-D layer part.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_parts_sprites veyra_parts_core veyra_images veyra_graphics veyra_data)
