/*
 * Keeps the definition readers of one run in a single state that exists between Create and
 * Release; without it lookups and loads answer with a failure value or the default. Load builds
 * the main list and registers it under number 0, so a lookup by number reaches it like any other
 * reader. Files added by name go in front of that list, while files loaded by number stay outside
 * it. SaveState writes only names and numbers, and RestoreState reads the files again from them.
 */
#include "data/main_ex_file.h"

#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/file.h"
#include "base/file_image.h"
#include "base/main_system_services.h"
#include "base/path_text.h"
#include "base/string_util.h"
#include "data/ex_binary_format.h"
#include "data/ex_reader_factory.h"
#include "vm/page_interfaces.h"

namespace MainEXFile {

namespace {

using ReaderPtr = common::CInterfacePtr<IEXReader>;

// Numbers are only ever taken, never given back, so "never reused" needs no
// wrap-around arithmetic: the next candidate only moves up and stops at the top.
class CReaderNumbers {
public:
    // Steps over numbers that Reserve has marked. With 2 and 3 reserved and next_ at 2, the loop
    // stops at 4, hands out 4 and leaves next_ at 5.
    std::int32_t Allocate()
    {
        // The bound is tested before the cast, so the cast never meets a value that does not fit
        // in 32 bits.
        while (next_ <= INT32_MAX && taken_.count(static_cast<std::int32_t>(next_)) != 0) {
            ++next_;
        }
        if (next_ > INT32_MAX) {
            return -1;
        }
        const auto number = static_cast<std::int32_t>(next_++);
        taken_.insert(number);
        return number;
    }

    // Marks a number from a saved state as taken without moving next_, so free numbers below it
    // can still be handed out. Numbers under 2 need no mark, because next_ starts at 2.
    void Reserve(std::int32_t number)
    {
        if (number >= kFirstAllocatedNumber) {
            taken_.insert(number);
        }
    }

private:
    // 64 bits wide so that it can step past INT32_MAX without overflowing; standing there is how
    // Allocate knows that no number is left.
    std::int64_t next_ = kFirstAllocatedNumber;
    std::set<std::int32_t> taken_;
};

// What one run owns. binaryFiles and textFiles keep a reader under the name it was added with, so
// that adding the name again can find and replace it. fileNames holds the source file of numbers
// that came from a file; a reader registered directly through AddReader has no entry there and so
// is not saved.
struct SState {
    common::CInterfacePtr<IEXReaderList> list = exfile::CreateReaderList();
    CReaderNumbers numbers;
    std::unordered_map<std::int32_t, ReaderPtr> readers;
    std::unordered_multimap<std::int32_t, std::string> fileNames;
    std::map<std::string, ReaderPtr> binaryFiles;
    std::map<std::string, ReaderPtr> textFiles;
};

std::unique_ptr<SState>& State()
{
    static std::unique_ptr<SState> state;
    return state;
}

// The cast of a null pointer gives null, so a missing reader and one without a tree side look the
// same to the caller.
IEXTreeReader* TreeOf(const ReaderPtr& reader)
{
    return dynamic_cast<IEXTreeReader*>(reader.Get());
}

// Needs a live state, which both callers check. A name that is already there is taken out and
// added anew, so it also moves to the front of the list.
bool AddInFront(std::map<std::string, ReaderPtr>& files, const std::string& name, ReaderPtr reader)
{
    SState& state = *State();
    if (const auto it = files.find(name); it != files.end()) {
        // Must come before the erase, which gives up the map's hold on the reader whose pointer is
        // passed here.
        state.list->RemoveReader(it->second.Get());
        files.erase(it);
    }
    // Taken before the move below, which hands the pointer over to the map.
    IEXReader* added = reader.Get();
    files.emplace(name, std::move(reader));
    return state.list->AddReaderFirst(added);
}

common::CInterfacePtr<IEXReader> ReadNumberedFile(const std::string& name)
{
    std::vector<std::uint8_t> bytes;
    // The size is tested first, so a file over the limit is never read into memory.
    if (filesystem::GetFileSize(name) > exfile::kMaxUnpackedSize ||
        !filesystem::ReadFileToVector(name, bytes)) {
        return {};
    }
    return exfile::CreateReaderFromMemory(bytes.data(), bytes.size());
}

}  // namespace

bool Create()
{
    // Without this the new state would be built while the old one still held its readers. The new
    // state also starts its numbers at 2 again.
    Release();
    State() = std::make_unique<SState>();
    return true;
}

void Release()
{
    State().reset();
}

bool Load(const SLoadSettings& settings)
{
    if (!State()) {
        return false;
    }
    SState& state = *State();
    const std::string base = settings.baseFolder;
    // With the base folder "D:\game" and the code name "main.qcf" this gives "D:\game\mainEX.ex".
    const std::string path = base + "\\" + common::RemoveExtension(settings.codeName) + "EX.ex";
    ReaderPtr main = exfile::CreateReaderFromBinaryFile(path);
    if (!state.list->AddReaderLast(main.Get())) {
        return false;
    }
    // The list ends up as 01_First, the binary file, 02_Last. Files added later by name go in
    // front of all three.
    if (settings.developmentMode) {
        ReaderPtr first = exfile::CreateReaderFromTextFolder(base + "\\DebugData\\01_First\\EX");
        if (!state.list->AddReaderFirst(first.Get())) {
            return false;
        }
        ReaderPtr last = exfile::CreateReaderFromTextFolder(base + "\\DebugData\\02_Last\\EX");
        if (!state.list->AddReaderLast(last.Get())) {
            return false;
        }
    }
    // Reached only when the adds above succeeded; after an early false, number 0 keeps whatever it
    // had before.
    AddReader(kMainReaderNumber, ReaderPtr::Share(state.list.Get()));
    return true;
}

bool Load(IMainSystem* mainSystem)
{
    if (mainSystem == nullptr) {
        return false;
    }
    auto* settings = static_cast<IRyn0Ini2*>(mainSystem->GetInterface(IID_IRyn0Ini2));
    if (settings == nullptr) {
        return false;
    }
    // Optional, unlike the settings: without it development mode is simply off.
    auto* debugMode = static_cast<IDebugMode*>(mainSystem->GetInterface(IID_IDebugMode));
    SLoadSettings load;
    load.baseFolder = filesystem::GetBaseFolder();
    const char* codeName = settings->GetCodeName();
    // A std::string must not be built from a null pointer, so a missing name becomes empty text.
    load.codeName = codeName == nullptr ? "" : codeName;
    load.developmentMode = debugMode != nullptr && debugMode->IsDebugMode();
    return Load(load);
}

common::CInterfacePtr<IEXReaderList> GetReaderList()
{
    if (!State()) {
        return {};
    }
    return State()->list;
}

namespace {

// Lives outside SState so that Create and Release do not set it back; a component comparing counts
// would otherwise be misled by a new run.
std::atomic<std::uint32_t>& ReloadCount()
{
    static std::atomic<std::uint32_t> count{0};
    return count;
}

}  // namespace

bool Reload()
{
    const auto list = GetReaderList();
    if (list) {
        list->Reload();
    }
    // Raised after the list has reloaded, so whoever sees the new count finds the list already
    // read again. It also rises when there is no list, since other components follow it for
    // definitions of their own.
    ReloadCount().fetch_add(1);
    return true;
}

std::uint32_t GetReloadCount()
{
    return ReloadCount().load();
}

common::CInterfacePtr<IEXReader> GetReader(std::int32_t number)
{
    if (!State()) {
        return {};
    }
    const auto it = State()->readers.find(number);
    // The caller gets a pointer of its own, so removing the number meanwhile does not take the
    // reader away from under it.
    return it == State()->readers.end() ? ReaderPtr() : it->second;
}

void AddReader(std::int32_t number, const common::CInterfacePtr<IEXReader>& reader)
{
    // Needed because emplace leaves an existing key alone. It also drops the number's file name,
    // so a caller that wants one recorded must do so after AddReader.
    RemoveReader(number);
    if (State() && reader) {
        State()->readers.emplace(number, reader);
    }
}

void RemoveReader(std::int32_t number)
{
    if (!State()) {
        return;
    }
    // Moved out first: a reader's last release must not run inside the table.
    ReaderPtr removed;
    if (const auto it = State()->readers.find(number); it != State()->readers.end()) {
        removed = std::move(it->second);
        State()->readers.erase(it);
    }
    // Drops the saved name too, or RestoreState would bring the removed number back. The reader
    // itself is released only when the function ends, after both tables are up to date.
    State()->fileNames.erase(number);
}

std::int32_t AllocateReaderNumber()
{
    return State() ? State()->numbers.Allocate() : -1;
}

std::string GetString(const char* name, const char* defaultValue, std::int32_t number)
{
    const std::string fallback = defaultValue == nullptr ? "" : defaultValue;
    // Must stay in scope to the end: tree is a plain pointer into this reader.
    const ReaderPtr reader = GetReader(number);
    IEXTreeReader* tree = TreeOf(reader);
    if (tree == nullptr) {
        return fallback;
    }
    common::CStringWrapper text;
    tree->GetString(&text, name, fallback.c_str());
    return text.GetString();
}

std::int32_t LoadFile(const std::string& name)
{
    if (!State()) {
        return -1;
    }
    ReaderPtr reader = ReadNumberedFile(name);
    if (!reader) {
        return -1;
    }
    // Taken only after the file has been read, so a failed load uses up no number.
    const std::int32_t number = AllocateReaderNumber();
    if (number < 0) {
        return -1;
    }
    AddReader(number, reader);
    State()->fileNames.emplace(number, name);
    return number;
}

bool AddBinaryFile(const std::string& name)
{
    if (!State()) {
        return false;
    }
    // Only the file on disk gets the new extension. The map key stays the name as given, which is
    // what SaveState writes and RestoreState passes back here.
    const std::string file = common::RemoveExtension(name) + ".ex";
    if (!filesystem::FileExists(file)) {
        return false;
    }
    return AddInFront(State()->binaryFiles, name, exfile::CreateReaderFromBinaryFile(file));
}

bool AddTextFile(const std::string& name)
{
    if (!State()) {
        return false;
    }
    return AddInFront(State()->textFiles, name, exfile::CreateReaderFromTextFile(name));
}

// Writes three blocks, each led by its count: binary names, text names, then pairs of number and
// name. RestoreState reads them in the same order, so the two must change together.
bool SaveState(IVMArray* array)
{
    if (!State() || array == nullptr) {
        return false;
    }
    const SState& state = *State();
    fileimage::CFileImageMaker image;
    image.WriteInt(static_cast<std::int32_t>(state.binaryFiles.size()));
    for (const auto& [name, reader] : state.binaryFiles) {
        image.WriteString(name);
    }
    image.WriteInt(static_cast<std::int32_t>(state.textFiles.size()));
    for (const auto& [name, reader] : state.textFiles) {
        image.WriteString(name);
    }
    image.WriteInt(static_cast<std::int32_t>(state.fileNames.size()));
    for (const auto& [number, name] : state.fileNames) {
        image.WriteInt(number);
        image.WriteString(name);
    }
    // Rounds down and adds one, so the last bytes always have room: 10 bytes take 3 elements, and
    // 8 bytes also take 3, the last one only padding.
    const std::size_t elements = image.bytes.size() / 4 + 1;
    if (elements > static_cast<std::size_t>(INT_MAX) || !array->Realloc(static_cast<int>(elements))) {
        return false;
    }
    image.bytes.resize(elements * 4, 0);
    for (std::size_t i = 0; i < elements; ++i) {
        std::int32_t word = 0;
        // Puts the lowest byte first, whatever the machine's byte order: the bytes 1, 2, 0, 0
        // become 2 * 256 + 1 = 513. The shift is done unsigned to keep clear of the sign bit.
        for (int b = 3; b >= 0; --b) {
            word = static_cast<std::int32_t>((static_cast<std::uint32_t>(word) << 8) |
                                             image.bytes[i * 4 + static_cast<std::size_t>(b)]);
        }
        if (!array->SetInt(static_cast<int>(i), word)) {
            return false;
        }
    }
    return true;
}

// Adds to what is already loaded; nothing is cleared first.
bool RestoreState(IVMArray* array)
{
    if (!State() || array == nullptr) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    const int count = array->GetCount();
    bytes.reserve(static_cast<std::size_t>(count < 0 ? 0 : count) * 4);
    for (int i = 0; i < count; ++i) {
        const std::int32_t* word = array->GetIntPointer(i);
        const auto value = static_cast<std::uint32_t>(word == nullptr ? 0 : *word);
        // Undoes the packing in SaveState: 513 gives back the bytes 1, 2, 0, 0. The padding at the
        // end is never read, because the counts say where the data stops.
        for (int b = 0; b < 4; ++b) {
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
        }
    }
    fileimage::CFileImageAnalyser in(bytes);
    // Kind 0 is the block of binary names, kind 1 the block of text names.
    for (int kind = 0; kind < 2; ++kind) {
        std::int32_t names = 0;
        if (!in.ReadInt(names)) {
            return false;
        }
        for (std::int32_t i = 0; i < names; ++i) {
            std::string name;
            if (!in.ReadString(name)) {
                return false;
            }
            if (kind == 0) {
                // A file that no longer exists is skipped, but one that exists and cannot be added
                // ends the restore.
                if (filesystem::FileExists(common::RemoveExtension(name) + ".ex") && !AddBinaryFile(name)) {
                    return false;
                }
            } else if (filesystem::FileExists(name) && !AddTextFile(name)) {
                return false;
            }
        }
    }
    std::int32_t entries = 0;
    if (!in.ReadInt(entries)) {
        return false;
    }
    for (std::int32_t i = 0; i < entries; ++i) {
        std::int32_t number = 0;
        std::string name;
        // The table only ever holds numbers the allocator handed out; a smaller
        // one would take the place of the main list or the 3-D engine's reader.
        if (!in.ReadInt(number) || !in.ReadString(name) || number < kFirstAllocatedNumber) {
            return false;
        }
        ReaderPtr reader = ReadNumberedFile(name);
        // Stricter than for the named files above: a number whose file cannot be read ends the
        // restore.
        if (!reader) {
            return false;
        }
        AddReader(number, reader);
        // Without this, Allocate could later hand out the same number, and AddReader would then
        // replace the restored reader.
        State()->numbers.Reserve(number);
        // Comes after AddReader, which erases the number's names; recorded before it, the entry
        // would be lost to the next save.
        State()->fileNames.emplace(number, name);
    }
    return true;
}

}  // namespace MainEXFile
