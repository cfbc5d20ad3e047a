// The libjpeg error manager of the JPEG decoder and encoder: errors return to the caller's setjmp.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace decodecg {

// libjpeg's standard manager with the exit replaced: instead of ending the process, an error sends
// its text to the debug output and longjmps back to the frame that set `jump`. That frame must own
// no C++ objects with destructors, as a longjmp skips them. A premature end of the data, which
// libjpeg only warns about and pads with grey, is treated as an error too.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Installs the manager into the compress or decompress object's error field.
jpeg_error_mgr* InstallJpegErrorManager(JpegErrorManager& manager);

}  // namespace decodecg
