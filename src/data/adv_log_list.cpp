/*
 * Collects scenario messages into a queue of entries whose last one is always open, and turns that
 * queue into an int array and back. Added texts and pairs go to the open entry; a change of
 * speaker or an explicit commit closes it by appending a fresh one. The getters work on the same
 * queue but hide an open entry that still has no text. Saving builds a byte image and packs it
 * into ints, and loading unpacks the ints and swaps the log only after the image has been read.
 * One global instance is created and released from outside.
 */
#include "data/adv_log_list.h"

#include <algorithm>
#include <memory>

#include "base/file_image.h"
#include "data/adv_components.h"
#include "vm/page_interfaces.h"

namespace advengine {

namespace {

constexpr char kImageTag[] = "ADL";
constexpr std::int32_t kImageVersion = 1;
// The fewest bytes an entry takes: its text count, one empty text, its pair count.
constexpr std::size_t kSmallestEntry = 4 + 1 + 4;

std::unique_ptr<ADVLogList> g_log;

// A count read from the image, refused when negative or when the bytes left
// could not hold that many items of the given smallest size.
bool ReadCount(fileimage::CFileImageAnalyser& in, std::size_t smallest, std::int32_t& count)
{
    // Dividing the bytes left avoids an overflowing product and stops a huge count before memory
    // is reserved for it. With 20 bytes left and a smallest size of 9, 2 passes and 3 is refused.
    return in.ReadInt(count) && count >= 0 && static_cast<std::size_t>(count) <= in.GetRemaining() / smallest;
}

}  // namespace

ADVLogList::ADVLogList()
{
    // The queue is never empty from here on, which is why the other methods may call back()
    // without a test. Reset, Commit and LoadImage keep to this.
    entries_.emplace_back();
}

void ADVLogList::Reset()
{
    // lastName_ may stay: the new entry is empty, so a commit caused by a different name would do
    // nothing.
    entries_.clear();
    entries_.emplace_back();
    recording_ = true;
}

void ADVLogList::AddText(const std::string& text, const std::string& name)
{
    if (!recording_) {
        return;
    }
    // Runs before the text is added, so the old speaker's lines stay in their own entry. If the
    // open entry has no text, Commit leaves it and the new speaker takes it over.
    if (name != lastName_) {
        Commit();
    }
    lastName_ = name;
    // Joins the text to the last one without a separator; only NewText starts another.
    entries_.back().texts.back() += text;
}

void ADVLogList::NewText()
{
    if (recording_) {
        entries_.back().texts.emplace_back();
    }
}

void ADVLogList::Commit()
{
    if (!recording_) {
        return;
    }
    const SEntry& open = entries_.back();
    const std::int32_t count = ReportedTextCount(open);
    // A fresh entry reports 0 texts, and all_of over nothing is true, so repeated commits add no
    // blank entries. Pairs do not count as content: an entry with pairs alone stays open.
    if (std::all_of(open.texts.begin(), open.texts.begin() + count,
                    [](const std::string& t) { return t.empty(); })) {
        return;
    }
    entries_.emplace_back();
    // The limit includes the new open entry. With 1000 entries a commit makes 1001, and the oldest
    // goes, leaving 999 closed and one open.
    while (entries_.size() > static_cast<std::size_t>(kLimit)) {
        entries_.pop_front();
    }
}

void ADVLogList::AddPair(const std::string& first, const std::string& second)
{
    // Both lists grow together; the getters and MakeImage rely on equal lengths.
    if (recording_) {
        entries_.back().firsts.push_back(first);
        entries_.back().seconds.push_back(second);
    }
}

// Takes off at most one trailing empty text: {"a", ""} reports 1, {"a", "", ""} reports 2. Empty
// texts further in are counted.
std::int32_t ADVLogList::ReportedTextCount(const SEntry& entry)
{
    const auto count = static_cast<std::int32_t>(entry.texts.size());
    return !entry.texts.empty() && entry.texts.back().empty() ? count - 1 : count;
}

const ADVLogList::SEntry* ADVLogList::EntryAt(std::int32_t index) const
{
    // The negative index is clamped before the cast, which would otherwise make it a huge number:
    // -3 reads entry 0.
    const std::size_t at = index < 0 ? 0 : static_cast<std::size_t>(index);
    return at < entries_.size() ? &entries_[at] : nullptr;
}

std::int32_t ADVLogList::GetEntryCount() const
{
    const auto count = static_cast<std::int32_t>(entries_.size());
    // Only the last entry can be left out. A new log holds one entry and reports 0.
    return ReportedTextCount(entries_.back()) == 0 ? count - 1 : count;
}

std::int32_t ADVLogList::GetTextCount(std::int32_t entry) const
{
    const SEntry* at = EntryAt(entry);
    return at != nullptr ? ReportedTextCount(*at) : 0;
}

std::string ADVLogList::GetText(std::int32_t entry, std::int32_t index) const
{
    const SEntry* at = EntryAt(entry);
    // Checked against the real size, not the reported one, so the open empty text can be read too
    // and gives "".
    if (at == nullptr || index < 0 || static_cast<std::size_t>(index) >= at->texts.size()) {
        return std::string();
    }
    return at->texts[static_cast<std::size_t>(index)];
}

std::int32_t ADVLogList::GetPairCount(std::int32_t entry) const
{
    const SEntry* at = EntryAt(entry);
    return at != nullptr ? static_cast<std::int32_t>(at->firsts.size()) : 0;
}

std::string ADVLogList::GetFirstText(std::int32_t entry, std::int32_t pair) const
{
    const SEntry* at = EntryAt(entry);
    if (at == nullptr || pair < 0 || static_cast<std::size_t>(pair) >= at->firsts.size()) {
        return std::string();
    }
    return at->firsts[static_cast<std::size_t>(pair)];
}

std::string ADVLogList::GetSecondText(std::int32_t entry, std::int32_t pair) const
{
    const SEntry* at = EntryAt(entry);
    if (at == nullptr || pair < 0 || static_cast<std::size_t>(pair) >= at->seconds.size()) {
        return std::string();
    }
    return at->seconds[static_cast<std::size_t>(pair)];
}

std::vector<std::uint8_t> ADVLogList::MakeImage() const
{
    fileimage::CFileImageMaker out;
    out.WriteString(kImageTag);
    out.WriteInt(kImageVersion);
    // The open entry is written as well, so a loaded log carries on where it stopped. LoadImage
    // must read the fields in exactly this order.
    out.WriteInt(static_cast<std::int32_t>(entries_.size()));
    for (const SEntry& entry : entries_) {
        out.WriteInt(static_cast<std::int32_t>(entry.texts.size()));
        for (const std::string& text : entry.texts) {
            out.WriteString(text);
        }
        out.WriteInt(static_cast<std::int32_t>(entry.firsts.size()));
        for (std::size_t i = 0; i < entry.firsts.size(); ++i) {
            out.WriteString(entry.firsts[i]);
            out.WriteString(entry.seconds[i]);
        }
    }
    out.WriteBool(recording_);
    out.WriteString(lastName_);
    // Save packs four bytes to an int, so 10 bytes become 12 here and none are lost in the
    // division. LoadImage stops after the last name and does not look at this padding.
    while (out.bytes.size() % 4 != 0) {
        out.bytes.push_back(0);
    }
    return std::move(out.bytes);
}

bool ADVLogList::LoadImage(const std::uint8_t* data, std::size_t size)
{
    fileimage::CFileImageAnalyser in(data, size);
    std::string tag;
    std::int32_t version = 0;
    std::int32_t entryCount = 0;
    if (!in.ReadString(tag) || tag != kImageTag || !in.ReadInt(version) || version != kImageVersion ||
        !ReadCount(in, kSmallestEntry, entryCount)) {
        return false;
    }
    // Filled apart from entries_, so each early return leaves the log as it was.
    std::deque<SEntry> entries;
    for (std::int32_t e = 0; e < entryCount; ++e) {
        SEntry& entry = entries.emplace_back();
        std::int32_t texts = 0;
        // An entry without texts is refused because AddText calls texts.back(). The smallest text
        // takes one byte.
        if (!ReadCount(in, 1, texts) || texts == 0) {
            return false;
        }
        entry.texts.assign(static_cast<std::size_t>(texts), std::string());
        for (std::string& text : entry.texts) {
            if (!in.ReadString(text)) {
                return false;
            }
        }
        std::int32_t pairs = 0;
        // A pair is two texts, hence at least two bytes.
        if (!ReadCount(in, 2, pairs)) {
            return false;
        }
        entry.firsts.resize(static_cast<std::size_t>(pairs));
        entry.seconds.resize(static_cast<std::size_t>(pairs));
        for (std::int32_t p = 0; p < pairs; ++p) {
            if (!in.ReadString(entry.firsts[static_cast<std::size_t>(p)]) ||
                !in.ReadString(entry.seconds[static_cast<std::size_t>(p)])) {
                return false;
            }
        }
    }
    std::uint8_t recording = 0;
    std::string lastName;
    if (!in.ReadChar(recording) || !in.ReadString(lastName)) {
        return false;
    }
    // An image with no entries is accepted, but the queue still needs its open one.
    if (entries.empty()) {
        entries.emplace_back();
    }
    entries_ = std::move(entries);
    recording_ = recording == 1;
    lastName_ = std::move(lastName);
    return true;
}

bool ADVLogList::Save(IVMArray* array) const
{
    if (array == nullptr) {
        return false;
    }
    const std::vector<std::uint8_t> image = MakeImage();
    const auto count = static_cast<int>(image.size() / 4);
    if (!array->Realloc(count)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* at = image.data() + static_cast<std::size_t>(i) * 4;
        // The lowest byte comes first, whatever the machine's byte order: bytes 1, 2, 0, 0 give
        // 513. Load takes them out in the same order.
        const std::uint32_t word =
            static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
            (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
        if (!array->SetInt(i, static_cast<std::int32_t>(word))) {
            return false;
        }
    }
    return true;
}

bool ADVLogList::Load(IVMArray* array)
{
    if (array == nullptr || array->GetCount() < 0) {
        return false;
    }
    const int count = array->GetCount();
    // An empty array holds no image to read, so it counts as a fresh start, with recording on.
    if (count == 0) {
        Reset();
        return true;
    }
    std::vector<std::uint8_t> image;
    image.reserve(static_cast<std::size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
        const std::int32_t* element = array->GetIntPointer(i);
        if (element == nullptr) {
            return false;
        }
        const auto word = static_cast<std::uint32_t>(*element);
        for (int shift = 0; shift < 32; shift += 8) {
            image.push_back(static_cast<std::uint8_t>(word >> shift));
        }
    }
    return LoadImage(image.data(), image.size());
}

ADVLogList* GetADVLogList()
{
    return g_log.get();
}

bool CreateADVLogList()
{
    // A second call replaces the log and destroys the former one, so pointers from GetADVLogList
    // must not be kept across it.
    g_log = std::make_unique<ADVLogList>();
    return true;
}

void ReleaseADVLogList()
{
    g_log.reset();
}

}  // namespace advengine
