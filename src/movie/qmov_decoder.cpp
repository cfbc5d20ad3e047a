/*
 * Opens a QMOV file and hands its frame records one at a time to the picture decoder. Open must
 * succeed first: it checks the signature, parses the header, steps over an optional TMNL chunk and
 * loads the sound, leaving the position at the first record. Each DecodeNextFrame call then reads
 * on from the shared file position. Another thread can redirect it through pendingSeekOffset, and
 * skipState then holds back records until decoding can resume.
 */
#include "movie/qmov_decoder.h"

#include <cstring>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"

namespace qmov {

namespace {

bool ReadTag(filesystem::CFile& file, char tag[4])
{
    return file.GetSize() - file.GetPosition() >= 4 && file.Read(tag, 4);
}

}  // namespace

// The picture decoder gets the address of the header member, which is declared before it and so is
// constructed first. Open later fills that same object.
CQmovDecoder::CQmovDecoder() : pictureDecoder(&header) {}

CQmovDecoder::~CQmovDecoder()
{
    file.Close();
}

bool CQmovDecoder::Open(const std::string& path)
{
    if (!file.Open(path)) {
        return false;
    }
    char signature[4];
    if (!ReadTag(file, signature) || std::memcmp(signature, "QMOV", 4) != 0) {
        return false;
    }
    // Every size from the file is checked against what the file still holds
    // before anything is allocated for it.
    uint32_t headerSize = 0;
    if (!file.ReadInt32(headerSize) || headerSize > Remaining()) {
        return false;
    }
    std::vector<uint8_t> block(headerSize);
    if (!file.Read(block.data(), headerSize) || !ReadHeader(block)) {
        return false;
    }
    if (!SkipTmnlChunk()) {
        return false;
    }
    // ReadSondChunk leaves the vector alone for a chunk of size 0, so without this a silent movie
    // would keep the sound of the one before.
    soundBytes.clear();
    if (!ReadSondChunk()) {
        return false;
    }
    // For example, 3840 x 2160 gives 240 * 135 = 32400 macroblocks, above the 8160 believed at
    // once, so at least 4050 bytes must remain.
    const uint64_t macroblocks =
        (static_cast<uint64_t>(header.width) + 15) / 16 * ((header.height + 15ull) / 16);
    if (macroblocks > kMacroblocksBelieved && macroblocks > static_cast<uint64_t>(Remaining()) * 8) {
        return false;
    }
    pictureDecoder.Reset();
    pendingSeekOffset = 0;
    skipState = 0;
    return true;
}

bool CQmovDecoder::ReadHeader(const std::vector<uint8_t>& block)
{
    switch (ParseQmovHeader(block.data(), block.size(), header)) {
        case EHeaderResult::Ok:
            return true;
        case EHeaderResult::BadVersion:
            common::DebugOutput(
                common::Format("QMOV バージョン3, 5 以外のファイルはサポートしていません【version=%d】\n"_sj,
                               static_cast<int32_t>(header.version)));
            return false;
        case EHeaderResult::Malformed:
            break;
    }
    return false;
}

bool CQmovDecoder::SkipTmnlChunk()
{
    const uint32_t start = file.GetPosition();
    char tag[4];
    if (!ReadTag(file, tag)) {
        return false;
    }
    if (std::memcmp(tag, "TMNL", 4) != 0) {
        // The four bytes belong to the next chunk, so the position goes back for ReadSondChunk to
        // read them as its tag.
        return file.Seek(start);
    }
    uint32_t size = 0;
    if (!file.ReadInt32(size)) {
        return false;
    }
    // A chunk reaching the end of the file leaves the position after its
    // size field; the "SOND" tag check that follows then fails the file.
    if (size < Remaining()) {
        file.Seek(file.GetPosition() + size);
    }
    return true;
}

bool CQmovDecoder::ReadSondChunk()
{
    char tag[4];
    uint32_t size = 0;
    if (!ReadTag(file, tag) || std::memcmp(tag, "SOND", 4) != 0 || !file.ReadInt32(size) ||
        size > Remaining()) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    soundBytes.resize(size);
    return file.Read(soundBytes.data(), size);
}

bool CQmovDecoder::DecodeNextFrame(CPicture& picture, int32_t& time)
{
    // The exchange takes a request exactly once; one written after it waits for the next call.
    const uint32_t seek = pendingSeekOffset.exchange(0);
    if (seek != 0) {
        if (file.IsOpen() && seek < file.GetSize()) {
            file.Seek(seek);
        }
        pictureDecoder.DropReferences();
        skipState = 2;
    }
    for (;;) {
        char tag[4];
        uint32_t size = 0;
        // The end of the file also fails here, so the caller must look at the file position to
        // tell it from damage.
        if (!ReadTag(file, tag) || std::memcmp(tag + 1, "PIC", 3) != 0 ||
            (tag[0] != 'I' && tag[0] != 'P' && tag[0] != 'B') || !file.ReadInt32(size) ||
            size > Remaining()) {
            return false;
        }
        if ((skipState == 2 && tag[0] != 'I') || (skipState == 1 && tag[0] == 'B')) {
            if (!file.Seek(file.GetPosition() + size)) {
                return false;
            }
            continue;
        }
        if (size > recordCapacity_) {
            record_ = std::make_unique_for_overwrite<uint8_t[]>(size);
            recordCapacity_ = size;
        }
        if (size != 0 && !file.Read(record_.get(), size)) {
            return false;
        }
        bool decoded = false;
        if (tag[0] == 'I') {
            decoded = pictureDecoder.DecodeIPicture(picture, time, record_.get(), size);
        } else if (tag[0] == 'P') {
            decoded = pictureDecoder.DecodePPicture(picture, time, record_.get(), size);
        } else {
            decoded = pictureDecoder.DecodeBPicture(picture, time, record_.get(), size);
        }
        if (!decoded) {
            return false;
        }
        // Pictures decoded during a restart are marked ready at once. Only a successful decode
        // moves skipState on.
        if (skipState != 0) {
            picture.ready = 1;
            --skipState;
        }
        return true;
    }
}

}  // namespace qmov
