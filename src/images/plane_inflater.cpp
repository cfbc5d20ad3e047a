#include "images/plane_inflater.h"

#include <zlib.h>

#include <cstring>

namespace decodecg {

struct CPlaneInflater::State {
    z_stream stream{};
    bool open = false;
    bool ended = false;  // the stream reached its end; the rest of the plane is zeros
    bool failed = false;
    int64_t remaining = 0;
};

CPlaneInflater::CPlaneInflater(const uint8_t* source, int32_t source_size, int64_t plane_size)
    : state_(std::make_unique<State>())
{
    state_->remaining = plane_size;
    if (source == nullptr || source_size < 0 || plane_size < 0 || inflateInit(&state_->stream) != Z_OK) {
        state_->failed = true;
        return;
    }
    state_->open = true;
    // zlib's input pointer is not const, but inflate never writes through it.
    state_->stream.next_in = const_cast<Bytef*>(source);
    state_->stream.avail_in = static_cast<uInt>(source_size);
}

CPlaneInflater::~CPlaneInflater()
{
    if (state_->open) {
        inflateEnd(&state_->stream);
    }
}

bool CPlaneInflater::Read(uint8_t* destination, size_t count)
{
    State& s = *state_;
    if (s.failed || static_cast<int64_t>(count) > s.remaining) {
        s.failed = true;
        return false;
    }
    s.remaining -= static_cast<int64_t>(count);
    while (count > 0 && !s.ended) {
        s.stream.next_out = destination;
        s.stream.avail_out = static_cast<uInt>(count);
        const int result = inflate(&s.stream, Z_NO_FLUSH);
        const size_t produced = count - s.stream.avail_out;
        destination += produced;
        count -= produced;
        if (result == Z_STREAM_END) {
            s.ended = true;
        } else if (result != Z_OK || (produced == 0 && s.stream.avail_in == 0)) {
            // Z_BUF_ERROR included: the input ran out before the stream ended.
            s.failed = true;
            return false;
        }
    }
    std::memset(destination, 0, count);
    return true;
}

bool CPlaneInflater::Finish()
{
    State& s = *state_;
    if (s.failed || s.remaining != 0) {
        return false;
    }
    if (!s.ended) {
        // The plane is full: the stream may still end (its checksum), but it may not yield a byte more.
        uint8_t extra = 0;
        s.stream.next_out = &extra;
        s.stream.avail_out = 1;
        const int result = inflate(&s.stream, Z_FINISH);
        if (result != Z_STREAM_END || s.stream.avail_out == 0) {
            s.failed = true;
            return false;
        }
        s.ended = true;
    }
    s.open = false;
    return inflateEnd(&s.stream) == Z_OK;
}

}  // namespace decodecg
