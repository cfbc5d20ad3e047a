// Encodes a sequence of frames into a QMOV movie file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qmovenc/frame.h"
#include "qmovenc/picture_encoder.h"

namespace qmovenc {

struct SMovieOptions {
    uint32_t version = 3;
    // Picture times are frame * 1000 / framesPerSecond milliseconds.
    uint32_t framesPerSecond = 30;
    // An I picture every this many frames (display order); 0 for the
    // first frame only.
    uint32_t intraInterval = 12;
    // B pictures between two reference pictures.
    uint32_t bPictures = 2;
    SPictureSettings picture;
    // Natural order; the defaults are the classic intra matrix and a flat 16.
    uint8_t intraMatrix[64];
    uint8_t nonIntraMatrix[64];
    // The sound track, a whole sound file; empty for a silent movie.
    std::vector<uint8_t> sound;
    // Written as a "TMNL" chunk when set; the engine skips it.
    bool writeThumbnail = false;
    std::vector<uint8_t> thumbnail;
    // Bytes after the index in the header block, which readers ignore.
    std::vector<uint8_t> headerTail;

    SMovieOptions();
};

// One coded picture, in file order.
struct SEncodedPicture {
    char kind = 'I';  // 'I', 'P' or 'B'
    uint32_t time = 0;
    uint32_t displayIndex = 0;
    // File offset of the record's tag.
    uint32_t offset = 0;
    std::vector<uint8_t> record;
    // The picture a decoder rebuilds from the record, rounded size.
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<int16_t> y, cb, cr;
};

// False (with a reason) when the frames are empty or differ in size, or
// the size is beyond what the decoder takes.
bool EncodeMovie(const std::vector<SFrame>& frames, const SMovieOptions& options, std::vector<uint8_t>& file,
                 std::vector<SEncodedPicture>* pictures, std::string& error);

// The bytes of a QMOV file around already coded records; each picture's
// offset is filled in.
std::vector<uint8_t> WriteQmovFile(const SMovieOptions& options, uint32_t width, uint32_t height,
                                   uint32_t duration, std::vector<SEncodedPicture>& pictures);

}  // namespace qmovenc
