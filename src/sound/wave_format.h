// The PCM format record of sound data, and the conversions between bytes and
// milliseconds for a format.
#pragma once

#include <cstdint>

#include "base/interface.h"

class IWaveFormat : public IInterface {
public:
    virtual std::uint32_t GetFormatTag() = 0;
    virtual std::uint32_t GetChannels() = 0;
    virtual std::uint32_t GetSamplesPerSec() = 0;
    virtual std::uint32_t GetAvgBytesPerSec() = 0;
    virtual std::uint32_t GetBlockAlign() = 0;
    virtual std::uint32_t GetBitsPerSample() = 0;
    virtual void SetFormatTag(std::uint32_t value) = 0;
    virtual void SetChannels(std::uint32_t value) = 0;
    virtual void SetSamplesPerSec(std::uint32_t value) = 0;
    virtual void SetAvgBytesPerSec(std::uint32_t value) = 0;
    virtual void SetBlockAlign(std::uint32_t value) = 0;
    virtual void SetBitsPerSample(std::uint32_t value) = 0;

protected:
    ~IWaveFormat() = default;
};

namespace tamber {

inline constexpr std::uint32_t kFormatPcm = 1;

class CWaveFormat : public common::SuicideRefCounter<IWaveFormat> {
public:
    std::uint32_t GetFormatTag() override { return m_formatTag; }
    std::uint32_t GetChannels() override { return m_channels; }
    std::uint32_t GetSamplesPerSec() override { return m_samplesPerSec; }
    std::uint32_t GetAvgBytesPerSec() override { return m_avgBytesPerSec; }
    std::uint32_t GetBlockAlign() override { return m_blockAlign; }
    std::uint32_t GetBitsPerSample() override { return m_bitsPerSample; }
    void SetFormatTag(std::uint32_t value) override { m_formatTag = value; }
    void SetChannels(std::uint32_t value) override { m_channels = value; }
    void SetSamplesPerSec(std::uint32_t value) override { m_samplesPerSec = value; }
    void SetAvgBytesPerSec(std::uint32_t value) override { m_avgBytesPerSec = value; }
    void SetBlockAlign(std::uint32_t value) override { m_blockAlign = value; }
    void SetBitsPerSample(std::uint32_t value) override { m_bitsPerSample = value; }

private:
    std::uint32_t m_formatTag = 0;
    std::uint32_t m_channels = 0;
    std::uint32_t m_samplesPerSec = 0;
    std::uint32_t m_avgBytesPerSec = 0;
    std::uint32_t m_blockAlign = 0;
    std::uint32_t m_bitsPerSample = 0;
};

// All six fields 0.
void ClearWaveFormat(IWaveFormat& format);
// Copies the six fields.
void CopyWaveFormat(IWaveFormat& target, IWaveFormat& source);

// Block align, else channels x bits / 8 when that is at least 1, else 4.
std::uint32_t GetBlockSize(IWaveFormat& format);
// Whole frames of the milliseconds, in bytes (rate 44100 when 0).
std::uint64_t MillisecondsToBytes(IWaveFormat& format, std::uint64_t milliseconds);
// Frames rounded up, in milliseconds (rate 44100 when 0).
std::uint64_t BytesToMilliseconds(IWaveFormat& format, std::uint64_t bytes);
// By the average bytes per second, or by frames when that is 0.
std::uint64_t BytesToMillisecondsByRate(IWaveFormat& format, std::uint64_t bytes);

}  // namespace tamber
