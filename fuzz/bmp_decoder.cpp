// Feeds the BMP decoder with whole files.
#include <cstddef>
#include <cstdint>

#include "decoder_harness.h"
#include "images/decode_bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzharness::FeedDecoder<decodecg::CDecodeBMP>(data, size);
}
