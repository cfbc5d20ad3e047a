// Writers of the sound files the sound tests, the fuzz seeds and the benchmark
// feed the engine: WAVE files chunk by chunk and Ogg Vorbis through libvorbisenc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

struct SChunk {
    std::string id;
    std::vector<std::uint8_t> body;
};

// "RIFF", the size, "WAVE" and the chunks as given; no pad bytes are added.
std::vector<std::uint8_t> RiffWave(const std::vector<SChunk>& chunks);
// A 16-byte "fmt " chunk of PCM.
SChunk FmtChunk(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);
// A "smpl" chunk with one loop.
SChunk SmplChunk(std::int32_t loopStart, std::int32_t loopEnd);
// "fmt " then "data".
std::vector<std::uint8_t> WaveFile(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                                   const std::vector<std::uint8_t>& pcm);

// Interleaved 16-bit samples of a sine on every channel.
std::vector<std::int16_t> Sine(double frequency, std::uint32_t rate, int channels, std::size_t frames,
                               double amplitude);
std::vector<std::uint8_t> Bytes(const std::vector<std::int16_t>& samples);
// The same samples as 8-bit PCM, which WAVE stores unsigned: the high byte
// offset by 0x80, so 0 becomes 0x80, -32768 0x00 and 32767 0xFF.
std::vector<std::uint8_t> UnsignedBytes(const std::vector<std::int16_t>& samples);

// Frames of a ramp: frame i carries i % kRampWrap + 1 on both channels (44.1 kHz, 16 bits), so what
// is heard tells which data frame it was.
constexpr int kRampWrap = 30000;
std::vector<std::uint8_t> RampWave(int frames);
std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& bytes);

// Where a sound begins in what a test heard (interleaved 16-bit output): the
// index of the first sample that is not 0; the size when there is none.
std::size_t FirstSound(const std::vector<std::int16_t>& heard);

// An Ogg Vorbis stream of the interleaved samples (quality -0.1 to 1).
std::vector<std::uint8_t> EncodeOgg(const std::vector<std::int16_t>& samples, int channels, int rate,
                                    float quality = 0.4f);

// Writes bytes to a file; false when it cannot.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace soundtest
