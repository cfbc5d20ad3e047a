// The log of scenario messages shown to the player, grouped by speaker, which the
// game's program keeps in its own save data as an int array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class IVMArray;

namespace advengine {

class ADVLogList {
public:
    static constexpr std::int32_t kLimit = 1000;

    ADVLogList();
    virtual ~ADVLogList() = default;

    // One open entry again and recording on; the last name stays.
    void Reset();
    // A new speaker closes the open entry first. Texts, pairs and commits are
    // dropped while recording is off.
    void AddText(const std::string& text, const std::string& name);
    void NewText();
    // Closes the open entry unless it holds no text; the oldest entries go
    // beyond the limit.
    void Commit();
    void AddPair(const std::string& first, const std::string& second);
    void SetRecording(bool on) { recording_ = on; }
    bool IsRecording() const { return recording_; }

    // Counts leave out what is still open and empty. A negative entry index reads
    // the oldest entry; any other index outside the lists reads 0 or "".
    std::int32_t GetEntryCount() const;
    std::int32_t GetTextCount(std::int32_t entry) const;
    std::string GetText(std::int32_t entry, std::int32_t index) const;
    std::int32_t GetPairCount(std::int32_t entry) const;
    std::string GetFirstText(std::int32_t entry, std::int32_t pair) const;
    std::string GetSecondText(std::int32_t entry, std::int32_t pair) const;

    // The saved image ("ADL", version 1), padded to whole ints.
    std::vector<std::uint8_t> MakeImage() const;
    // The whole image is read before anything changes: a refused image (wrong
    // tag or version, negative counts, counts the image cannot hold, an entry
    // without text, a cut text) leaves the log as it was.
    bool LoadImage(const std::uint8_t* data, std::size_t size);
    // The array is resized to the image; false when it cannot be.
    bool Save(IVMArray* array) const;
    // An empty array resets the log.
    bool Load(IVMArray* array);

private:
    struct SEntry {
        std::vector<std::string> texts{std::string()};
        std::vector<std::string> firsts;
        std::vector<std::string> seconds;
    };

    static std::int32_t ReportedTextCount(const SEntry& entry);
    const SEntry* EntryAt(std::int32_t index) const;

    std::deque<SEntry> entries_;
    bool recording_ = true;
    std::string lastName_;
};

// The log the component list makes; none before it and after its release.
ADVLogList* GetADVLogList();

}  // namespace advengine
