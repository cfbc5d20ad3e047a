/*
 * Carries the movie player's sound calls to the channel manager of the shared sound engine. Each
 * call looks the engine up afresh and keeps no pointer, so the engine may come or go between
 * calls. While there is no engine or no manager, calls fail quietly with false or 0.
 */
#include "movie/movie_sound.h"

#include "sound/channel_manager.h"
#include "sound/tamber_sound_engine.h"

namespace qmov {

namespace {

// Null when either the engine or its manager is absent, so callers need just one test.
tamber::CChannelManager* Channels()
{
    tamber::CTamberSoundEngine* engine = tamber::GetSoundEngine();
    return engine != nullptr ? engine->Channels() : nullptr;
}

class CEngineMovieSound : public IMovieSound {
public:
    bool HasChannels() override { return Channels() != nullptr; }
    bool LoadFromMemory(int channel, const uint8_t* bytes, size_t size, int group) override
    {
        tamber::CChannelManager* channels = Channels();
        return channels != nullptr && channels->LoadFromMemory(channel, bytes, size, group);
    }
    bool SetPlayCount(int channel, int count) override
    {
        // The play count is set through the engine, not the manager, but the manager must still
        // exist for the call to go ahead.
        tamber::CTamberSoundEngine* engine = tamber::GetSoundEngine();
        return engine != nullptr && engine->Channels() != nullptr && engine->SetPlayCount(channel, count);
    }
    bool Play(int channel) override
    {
        tamber::CChannelManager* channels = Channels();
        return channels != nullptr && channels->Play(channel);
    }
    bool Stop(int channel) override
    {
        tamber::CChannelManager* channels = Channels();
        return channels != nullptr && channels->Stop(channel);
    }
    bool IsPlaying(int channel) override
    {
        tamber::CChannelManager* channels = Channels();
        return channels != nullptr && channels->IsPlaying(channel);
    }
    bool SetPosition(int channel, int milliseconds) override
    {
        tamber::CChannelManager* channels = Channels();
        return channels != nullptr && channels->SetPosition(channel, milliseconds);
    }
    int GetPosition(int channel) override
    {
        tamber::CChannelManager* channels = Channels();
        // A 0 can also mean there is no manager, so it doesn't prove that the channel is at its
        // start.
        return channels != nullptr ? channels->GetPosition(channel) : 0;
    }
    bool Release(int channel) override
    {
        tamber::CChannelManager* channels = Channels();
        // Releasing goes through the manager's channel registry, unlike the other channel calls.
        return channels != nullptr && channels->ChannelRegistry().Release(channel);
    }
};

}  // namespace

// Gives the one shared object, built on first use; callers must not delete it.
IMovieSound& EngineMovieSound()
{
    static CEngineMovieSound sound;
    return sound;
}

}  // namespace qmov
