// The reader of QMOV movie files: header, sound track and frame records.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "movie/picture.h"
#include "movie/picture_decoder.h"
#include "movie/qmov_header.h"

namespace qmov {

// A picture's planes cost 768 bytes a macroblock. Up to this many (1920 x 1088)
// a header is believed at once; beyond it the frame records must hold at least
// one bit a macroblock, as the first I picture codes every one of them, so a
// small file cannot make the player commit hundreds of megabytes.
inline constexpr uint64_t kMacroblocksBelieved = 1920 / 16 * (1088 / 16);

class CQmovDecoder {
public:
    CQmovDecoder();
    CQmovDecoder(const CQmovDecoder&) = delete;
    CQmovDecoder& operator=(const CQmovDecoder&) = delete;
    virtual ~CQmovDecoder();

    // On success the file stays open at the first frame record.
    bool Open(const std::string& path);
    bool ReadHeader(const std::vector<uint8_t>& block);
    // Decodes the next frame record into the picture, which must be sized
    // for this movie (CPicture::Allocate with the header's width and
    // height). False at the end of the file, on a read failure, an unknown
    // record tag or a picture that fails to decode.
    bool DecodeNextFrame(CPicture& picture, int32_t& time);

    filesystem::CFile file;
    SQmovHeader header;
    // The sound track as a whole sound file; empty for a silent movie.
    std::vector<uint8_t> soundBytes;
    CPictureDecoder pictureDecoder;
    // File offset of a frame record to restart at; 0 for none. Written by
    // the player's thread, taken by the decoding one.
    std::atomic<uint32_t> pendingSeekOffset{0};
    // 2 right after a restart (only an I picture may follow), 1 after that
    // (B pictures are dropped), 0 in normal decoding.
    int skipState = 0;

private:
    bool SkipTmnlChunk();
    bool ReadSondChunk();
    uint32_t Remaining() const { return file.GetSize() - file.GetPosition(); }

    // The frame record being decoded: grown as records need, never cleared,
    // as every record is read whole over it.
    std::unique_ptr<uint8_t[]> record_;
    size_t recordCapacity_ = 0;
};

}  // namespace qmov
