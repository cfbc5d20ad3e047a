// Feeds the QJF decoder with whole files.
#include <cstddef>
#include <cstdint>

#include "decoder_harness.h"
#include "images/decode_qjf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzharness::FeedDecoder<decodecg::CDecodeQJF>(data, size);
}
