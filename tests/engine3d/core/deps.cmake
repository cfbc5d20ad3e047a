# Archives and ZLB entries come from the packer's writers; zlib is the peer of
# the CRC-32 table.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack ZLIB::ZLIB)
