// A game folder for the sound engine: archives written by the packer, time maps
// by the definition writer, a save folder, a clock the test moves by hand and a
// callback list, so the engine starts as it does in the game.
#pragma once

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "platform/audio/audio_device.h"
#include "sound/tamber_sound_engine.h"
#include "vm/main_system_interfaces.h"

namespace soundtest {

// Moved by hand, or following the engine clock when realTime is set.
class CManualTimer : public ITimer {
public:
    std::uint32_t GetTime() override;
    std::atomic<std::uint32_t> now{1000};
    std::atomic<bool> realTime{false};
};

class CCallbackList : public ISetCallback {
public:
    ~CCallbackList() override { Clear(); }
    void Add(IInterface* object) override
    {
        object->AddRef();
        objects.push_back(object);
    }
    void Clear()
    {
        for (IInterface* object : objects) {
            object->Release();
        }
        objects.clear();
    }
    std::vector<IInterface*> objects;
};

class CSoundGame {
public:
    CSoundGame();
    ~CSoundGame();
    CSoundGame(const CSoundGame&) = delete;
    CSoundGame& operator=(const CSoundGame&) = delete;

    // A host path below the game folder, its folders made.
    std::string Host(const std::string& relative) const;
    std::string EnginePath(const std::string& relative) const;
    void WriteFile(const std::string& relative, const std::vector<std::uint8_t>& bytes) const;
    // "codeSound.qpa" or "codeVoice.qpa" with the entries.
    void WriteArchive(const std::string& suffix,
                      const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries) const;
    // A binary definition file made from definition text.
    std::vector<std::uint8_t> BinaryDefinitions(const std::string& text) const;
    // The main definitions as the engine reads them.
    void SetDefinitions(const std::string& text);

    // Starts a new engine over the given device.
    bool StartEngine(std::shared_ptr<platform::audio::CAudioDevice> device, bool developmentMode = false);
    tamber::CTamberSoundEngine* Engine() { return tamber::GetSoundEngine(); }
    tamber::CChannelManager* Channels() { return Engine()->Channels(); }

    CManualTimer clock;
    CCallbackList callbacks;
    common::CInterfacePtr<IEXReaderList> definitions;
    std::shared_ptr<platform::audio::CAudioDevice> device;

private:
    std::filesystem::path m_root;
};

}  // namespace soundtest
