// The sound output seen by the channels: a factory over the process's audio
// device and the buffer of one channel, streaming or whole-sound.
#pragma once

#include <cstdint>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "sound/sound_data.h"

namespace tamber {

class ISoundBuffer : public IInterface {
public:
    // Binds a sound and prepares its device buffer; clears first.
    virtual bool Create(ISoundData* data, IWaveFormat* format) = 0;
    virtual bool Clear() = 0;
    virtual bool Play() = 0;
    virtual bool Stop() = 0;
    virtual bool IsPlaying() = 0;
    // 0.0 to 1.0, applied as attenuation.
    virtual bool SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    // Milliseconds.
    virtual std::int32_t GetPosition() = 0;
    virtual std::int32_t GetLength() = 0;
    // 0 means without end.
    virtual bool SetPlayCount(std::int32_t count) = 0;
    virtual std::int32_t GetPlayCount() = 0;
    // In frames.
    virtual bool SetLoopPoints(std::int32_t startFrame, std::int32_t endFrame) = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    virtual bool IsPaused() = 0;
    virtual bool SetPosition(std::int32_t milliseconds) = 0;

protected:
    ~ISoundBuffer() = default;
};

class ISoundBufferFactory : public IInterface {
public:
    // A new buffer with one reference for the caller; never null.
    virtual ISoundBuffer* CreateBuffer(bool streaming) = 0;

protected:
    ~ISoundBufferFactory() = default;
};

using SoundBufferPtr = common::CInterfacePtr<ISoundBuffer>;
using SoundBufferFactoryPtr = common::CInterfacePtr<ISoundBufferFactory>;

// Attenuation in hundredths of a decibel: -10000 at 0 or less, 0 at 1 or more,
// else 2000 x log10(volume) - 0.5 truncated; below 0.00001 it passes -10000.
std::int32_t VolumeToHundredthsDb(float volume);

// PCM, 1 or 2 channels, 8 or 16 bits, 22050 or 44100 Hz.
bool IsAcceptedFormat(IWaveFormat& format);

}  // namespace tamber
