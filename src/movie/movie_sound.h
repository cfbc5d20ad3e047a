// The sound channel a movie plays its track in and keeps time by.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qmov {

// The numbered-channel operations the player needs. Every one fails (false,
// or 0 for the position) when there are no channels to use.
class IMovieSound {
public:
    virtual ~IMovieSound() = default;

    virtual bool HasChannels() = 0;
    // A negative group means the channel's default group.
    virtual bool LoadFromMemory(int channel, const uint8_t* bytes, size_t size, int group) = 0;
    virtual bool SetPlayCount(int channel, int count) = 0;
    virtual bool Play(int channel) = 0;
    virtual bool Stop(int channel) = 0;
    virtual bool IsPlaying(int channel) = 0;
    virtual bool SetPosition(int channel, int milliseconds) = 0;
    virtual int GetPosition(int channel) = 0;
    virtual bool Release(int channel) = 0;
};

// The channels of the process-wide sound engine, looked up at every call so
// an engine made or released later is seen.
IMovieSound& EngineMovieSound();

}  // namespace qmov
