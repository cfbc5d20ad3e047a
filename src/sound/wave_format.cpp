/*
 * Reads, writes and converts through the getters and setters of a format record, holding no state
 * of its own. Both time conversions go through whole frames, so they share one block size and one
 * sample rate, each with a fallback that keeps the divisors above 0.
 */
#include "sound/wave_format.h"

namespace tamber {

namespace {

constexpr std::uint64_t kDefaultRate = 44100;

std::uint64_t RateOf(IWaveFormat& format)
{
    const std::uint32_t rate = format.GetSamplesPerSec();
    return rate != 0 ? rate : kDefaultRate;
}

}  // namespace

void ClearWaveFormat(IWaveFormat& format)
{
    format.SetFormatTag(0);
    format.SetChannels(0);
    format.SetSamplesPerSec(0);
    format.SetAvgBytesPerSec(0);
    format.SetBlockAlign(0);
    format.SetBitsPerSample(0);
}

void CopyWaveFormat(IWaveFormat& target, IWaveFormat& source)
{
    target.SetFormatTag(source.GetFormatTag());
    target.SetChannels(source.GetChannels());
    target.SetSamplesPerSec(source.GetSamplesPerSec());
    target.SetAvgBytesPerSec(source.GetAvgBytesPerSec());
    target.SetBlockAlign(source.GetBlockAlign());
    target.SetBitsPerSample(source.GetBitsPerSample());
}

std::uint32_t GetBlockSize(IWaveFormat& format)
{
    if (format.GetBlockAlign() != 0) {
        return format.GetBlockAlign();
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(format.GetChannels()) * format.GetBitsPerSample();
    // Two channels of 16 bits give 32 bits, so 4 bytes; 1 channel of 4 bits falls through to the
    // default.
    if (bits >= 8 && bits / 8 <= 0xFFFFFFFFu) {
        return static_cast<std::uint32_t>(bits / 8);
    }
    return 4;
}

std::uint64_t MillisecondsToBytes(IWaveFormat& format, std::uint64_t milliseconds)
{
    // Multiplying before dividing keeps the precision, and the division drops a part frame: 1 ms
    // at 44100 gives 44 frames.
    const std::uint64_t frames = milliseconds * RateOf(format) / 1000;
    return frames * GetBlockSize(format);
}

std::uint64_t BytesToMilliseconds(IWaveFormat& format, std::uint64_t bytes)
{
    const std::uint64_t block = GetBlockSize(format);
    // With a block of 4, 5 bytes count as 2 frames.
    const std::uint64_t frames = (bytes + block - 1) / block;
    return frames * 1000 / RateOf(format);
}

std::uint64_t BytesToMillisecondsByRate(IWaveFormat& format, std::uint64_t bytes)
{
    const std::uint32_t average = format.GetAvgBytesPerSec();
    if (average == 0) {
        return BytesToMilliseconds(format, bytes);
    }
    return bytes * 1000 / average;
}

}  // namespace tamber
