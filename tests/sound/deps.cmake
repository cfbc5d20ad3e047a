# The tests write their Ogg Vorbis fixtures with libvorbisenc.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
list(APPEND VEYRA_EXTRA_TEST_DEPS PkgConfig::VORBISENC)
# Archives come from the packer's writer, time maps from the definition writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack veyra_exwrite)
