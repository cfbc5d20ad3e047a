/*
 * Makes sound data in memory for the tests: wave files assembled chunk by chunk, Ogg Vorbis
 * streams encoded with libvorbis, and the sample patterns that go into them. WaveFile joins a
 * format chunk and PCM bytes through RiffWave, while other chunk lists, such as one with loop
 * points, can be passed to RiffWave directly. Samples are interleaved 16-bit values, and Bytes and
 * Samples convert between them and raw bytes.
 */
#include "sound_writers.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace soundtest {

namespace {

// Low byte first, as RIFF files need; bits above the lowest 16 are dropped. 0x1234 becomes 34 12.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void Append(std::vector<std::uint8_t>& out, const unsigned char* data, long size)
{
    out.insert(out.end(), data, data + size);
}

}  // namespace

std::vector<std::uint8_t> RiffWave(const std::vector<SChunk>& chunks)
{
    std::vector<std::uint8_t> body;
    for (const SChunk& chunk : chunks) {
        body.insert(body.end(), chunk.id.begin(), chunk.id.end());
        Put32(body, static_cast<std::uint32_t>(chunk.body.size()));
        body.insert(body.end(), chunk.body.begin(), chunk.body.end());
    }
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts the four letters of WAVE and the chunks, but not the eight bytes before
    // them.
    Put32(out, static_cast<std::uint32_t>(body.size() + 4));
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

SChunk FmtChunk(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    SChunk chunk{"fmt ", {}};
    // Bytes in one frame across all channels: 2 channels of 16 bits give 4, and at 44100 Hz that
    // is 176400 bytes a second.
    const std::uint32_t block = channels * bits / 8;
    // Format tag 1 is plain PCM.
    Put16(chunk.body, 1);
    Put16(chunk.body, channels);
    Put32(chunk.body, rate);
    Put32(chunk.body, rate * block);
    Put16(chunk.body, block);
    Put16(chunk.body, bits);
    return chunk;
}

SChunk SmplChunk(std::int32_t loopStart, std::int32_t loopEnd)
{
    // The fixed part of the chunk is 36 bytes, with the loop count at offset 28. The six values
    // appended below form one 24-byte loop record, 60 bytes in all.
    SChunk chunk{"smpl", std::vector<std::uint8_t>(36, 0)};
    chunk.body[28] = 1;    // one loop
    Put32(chunk.body, 0);  // cue point
    Put32(chunk.body, 0);  // type
    // A negative position is written with its bits unchanged, so tests can also produce loop
    // points that make no sense.
    Put32(chunk.body, static_cast<std::uint32_t>(loopStart));
    Put32(chunk.body, static_cast<std::uint32_t>(loopEnd));
    Put32(chunk.body, 0);
    Put32(chunk.body, 0);
    return chunk;
}

std::vector<std::uint8_t> WaveFile(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                                   const std::vector<std::uint8_t>& pcm)
{
    return RiffWave({FmtChunk(channels, rate, bits), {"data", pcm}});
}

std::vector<std::int16_t> Sine(double frequency, std::uint32_t rate, int channels, std::size_t frames,
                               double amplitude)
{
    // Each frame holds the same value in every channel. Nothing clamps the result, so the
    // amplitude has to stay within the 16-bit range.
    std::vector<std::int16_t> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double v =
            amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c) {
            out[i * channels + c] = static_cast<std::int16_t>(std::lround(v));
        }
    }
    return out;
}

std::vector<std::uint8_t> Bytes(const std::vector<std::int16_t>& samples)
{
    std::vector<std::uint8_t> out(samples.size() * 2);
    // Copies the samples in the machine's own byte order, which matches a wave file on a
    // little-endian machine.
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

std::vector<std::uint8_t> UnsignedBytes(const std::vector<std::int16_t>& samples)
{
    std::vector<std::uint8_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // 8-bit wave data is unsigned with silence at 128: -32768 becomes 0, 0 becomes 128 and
        // 32767 becomes 255.
        out[i] = static_cast<std::uint8_t>((samples[i] >> 8) + 0x80);
    }
    return out;
}

std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& bytes)
{
    // An odd byte at the end is dropped.
    std::vector<std::int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// Returns an index into the interleaved samples, not a frame number, and the size of the input
// when everything is silent.
std::size_t FirstSound(const std::vector<std::int16_t>& heard)
{
    return static_cast<std::size_t>(
        std::find_if(heard.begin(), heard.end(), [](std::int16_t sample) { return sample != 0; }) -
        heard.begin());
}

// Encodes with variable bitrate at the given quality. The result is empty if the encoder refuses
// the settings.
std::vector<std::uint8_t> EncodeOgg(const std::vector<std::int16_t>& samples, int channels, int rate,
                                    float quality)
{
    std::vector<std::uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The fixed serial number keeps the stream's identity the same from run to run.
    ogg_stream_init(&stream, 0x5EED);
    ogg_packet header;
    ogg_packet headerComment;
    ogg_packet headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing forces the three headers out now, since Vorbis audio has to begin on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0) {
        Append(out, page.header, page.header_len);
        Append(out, page.body, page.body_len);
    }
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    constexpr std::size_t kChunk = 4096;
    bool ending = false;
    // Feeds up to 4096 frames at a time: 10000 frames go in as 4096, 4096 and 1808. A last pass
    // with none left tells the encoder that the input has ended, and still runs the loop below to
    // collect the final blocks.
    for (std::size_t at = 0; !ending;) {
        const std::size_t n = std::min(kChunk, frames - at);
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
            ending = true;
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) {
                    // The encoder takes one float array for each channel, scaled to the range from
                    // -1 to 1.
                    buffer[c][i] = samples[(at + i) * channels + c] / 32768.0f;
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                // Hands out pages as they fill up; a partly filled one waits for more packets.
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    Append(out, page.header, page.header_len);
                    Append(out, page.body, page.body_len);
                }
            }
        }
    }
    // Writes out whatever is still waiting in an unfinished page.
    while (ogg_stream_flush(&stream, &page) != 0) {
        Append(out, page.header, page.header_len);
        Append(out, page.body, page.body_len);
    }
    // The block and the encoder state refer to the stream info, so the info is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered data may be lost at that point.
    return std::fclose(file) == 0 && ok;
}

std::vector<std::uint8_t> RampWave(int frames)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        // Both channels count up from 1 and start over after kRampWrap frames, so a heard sample
        // tells its place in the ramp. Starting at 1 lets FirstSound tell the first frame from
        // silence.
        samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(i % kRampWrap + 1);
    }
    return WaveFile(2, 44100, 16, Bytes(samples));
}

}  // namespace soundtest
