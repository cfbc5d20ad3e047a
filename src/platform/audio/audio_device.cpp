#include "platform/audio/audio_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/debug_console.h"
#include "platform/host_info.h"

namespace platform::audio {

namespace {

// About 23 ms per pull: short enough for the streaming buffers' half-second
// refills, long enough for a loaded machine.
constexpr Uint16 kDeviceFrames = 1024;
constexpr std::uint32_t kSilentTickMs = 2;
constexpr std::uint64_t kSilentMaxFrames = kOutputRate / 10;

void Pull(void* mixer, Uint8* stream, int bytes)
{
    static_cast<CMixer*>(mixer)->Mix(reinterpret_cast<std::int16_t*>(stream),
                                     static_cast<std::uint32_t>(bytes) / (kOutputChannels * 2));
}

// Whether the kernel offers ALSA a playback device (a node "pcmC<card>D<n>p").
bool HasAlsaPlayback()
{
    std::error_code error;
    for (std::filesystem::directory_iterator it("/dev/snd", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') {
            return true;
        }
    }
    return false;
}

// The drivers to try when nobody named one, in SDL's order: all of them (an
// empty list) unless the machine has no sound card. ALSA, and sndio that goes
// through it here, then write a screenful of their own errors to standard
// error before they fail, so they are left out; "disk" and "dummy" are never
// tried unasked. False when nothing is left to try.
bool ChooseProbeOrder(std::string& order)
{
    order.clear();
    if (IsEnvironmentSet("SDL_AUDIODRIVER") || HasAlsaPlayback()) {
        return true;
    }
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const char* name = SDL_GetAudioDriver(i);
        if (name == nullptr || std::strcmp(name, "alsa") == 0 || std::strcmp(name, "sndio") == 0 ||
            std::strcmp(name, "disk") == 0 || std::strcmp(name, "dummy") == 0) {
            continue;
        }
        order += order.empty() ? "" : ",";
        order += name;
    }
    return !order.empty();
}

}  // namespace

CAudioDevice::CAudioDevice() : m_mixer(CMixer::Create()) {}

std::shared_ptr<CAudioDevice> CAudioDevice::Open()
{
    std::shared_ptr<CAudioDevice> device(new CAudioDevice());
    std::string order;
    std::string reason = "no sound card";
    if (ChooseProbeOrder(order)) {
        if (device->OpenSdl(order.empty() ? nullptr : order.c_str())) {
            return device;
        }
        reason = order.empty() ? SDL_GetError() : reason + "; " + SDL_GetError();
    }
    if (device->OpenSdl("dummy")) {
        WriteDebuggerText("no sound device opens (" + reason + "): the sound plays on a silent device\n");
        return device;
    }
    // The caller tells the player: nothing else can keep the sound's time.
    device->StartSilent();
    return device;
}

std::shared_ptr<CAudioDevice> CAudioDevice::OpenSilent()
{
    std::shared_ptr<CAudioDevice> device(new CAudioDevice());
    device->StartSilent();
    return device;
}

std::shared_ptr<CAudioDevice> CAudioDevice::OpenUnpulled()
{
    std::shared_ptr<CAudioDevice> device(new CAudioDevice());
    device->m_driver = "unpulled";
    return device;
}

bool CAudioDevice::OpenSdl(const char* forcedDriver)
{
    if (forcedDriver != nullptr) {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, forcedDriver, SDL_HINT_OVERRIDE);
    }
    const int initialised = SDL_InitSubSystem(SDL_INIT_AUDIO);
    if (forcedDriver != nullptr) {
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
    if (initialised != 0) {
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kOutputRate);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(kOutputChannels);
    want.samples = kDeviceFrames;
    want.callback = Pull;
    want.userdata = m_mixer.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_sdlDevice = id;
    const char* driver = SDL_GetCurrentAudioDriver();
    m_driver = driver != nullptr ? driver : "";
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void CAudioDevice::StartSilent()
{
    m_driver = "silent";
    m_silentThread = std::thread([this] { SilentLoop(); });
}

void CAudioDevice::SilentLoop()
{
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t done = 0;
    std::vector<std::int16_t> scratch(kSilentMaxFrames * kOutputChannels);
    std::unique_lock lock(m_silentLock);
    while (!m_silentStop) {
        m_silentWake.wait_for(lock, std::chrono::milliseconds(kSilentTickMs));
        if (m_silentStop) {
            break;
        }
        lock.unlock();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        const std::uint64_t due = static_cast<std::uint64_t>(elapsed.count()) * kOutputRate / 1000000;
        while (done < due) {
            const auto frames = static_cast<std::uint32_t>(std::min(due - done, kSilentMaxFrames));
            m_mixer->Mix(scratch.data(), frames);
            done += frames;
        }
        lock.lock();
    }
}

CAudioDevice::~CAudioDevice()
{
    if (m_sdlDevice != 0) {
        SDL_CloseAudioDevice(m_sdlDevice);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (m_silentThread.joinable()) {
        {
            std::lock_guard lock(m_silentLock);
            m_silentStop = true;
        }
        m_silentWake.notify_all();
        m_silentThread.join();
    }
}

}  // namespace platform::audio
