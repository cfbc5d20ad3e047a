// The engine's log channels: channel 0, "Ketri", takes the debug output, the
// game's program makes and writes the others, and channels can be saved to files
// in the log folder, on request or when the log goes away.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/interface.h"
#include "base/output_log.h"

namespace dplogviewer {

inline constexpr char kDefaultChannelName[] = "Ketri";

// The save folder followed by "LOG"; empty while the main system or its paths
// are missing, and then asked again at the next call.
std::string GetLogFolder();
// Forgets the folder found earlier (a new main system has other folders).
void ResetLogFolder();

// A file name the game's program may write in the log folder: one plain name,
// with no separator, drive or parent step.
bool IsPlainFileName(const std::string& name);

// Debug output appends from worker threads while the main thread uses the
// channels: every operation and the channel block take one lock.
class CDPLog : public common::SuicideRefCounter<IOutputLog> {
public:
    CDPLog();
    ~CDPLog() override;

    std::int32_t Create(const char* name) override;
    void AddText(std::int32_t index, const char* text) override;
    void ClearText(std::int32_t index) override;
    bool SaveText(std::int32_t index, const char* fileName) override;
    bool SetAutoSaveName(std::int32_t index, const char* fileName) override;
    bool ClearAutoSaveName(std::int32_t index) override;
    void AddTextToDefault(const char* text) override;

    std::int32_t GetChannelCount();
    // The channel's text, empty for an index outside the channels.
    std::string GetText(std::int32_t index);
    // What the log tool is sent: the channel count, then each channel's name and
    // text, each with a 0 byte.
    std::vector<std::uint8_t> MakeChannelBlock();

private:
    struct SChannel {
        std::string name;
        std::string autoSaveName;
        std::string text;
    };

    SChannel* Channel(std::int32_t index);
    static bool WriteChannel(const std::string& text, const std::string& fileName);

    std::mutex lock_;
    std::vector<SChannel> channels_;
    std::int32_t defaultChannel_ = 0;
};

// CR LF line ends: a lone line feed gains its carriage return; CR LF and a lone
// carriage return stay as they are.
std::string ToLogLineEnds(const std::string& text);

}  // namespace dplogviewer
