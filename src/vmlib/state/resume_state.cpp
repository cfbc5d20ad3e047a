/*
 * Writes and reads the resume file: a head with key and comments, the code position, the stacks,
 * the return offsets and finally the heap. Code positions are stored relative to a function found
 * by its signature, with its check value, so a load can follow a function that has moved and
 * refuse one that has changed. Read collects all that precedes the heap in a local snapshot and
 * then loads the heap straight into the page table, so a failure after that point can leave the
 * table altered. Saving keeps the comments of the file it replaces, and writing comments keeps the
 * saved state behind them.
 */
#include "vmlib/state/resume_state.h"

#include <limits>

#include "base/memory.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "platform/large_pages.h"
#include "vm/call_stack.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vmlib/state/packed_file.h"
#include "vmlib/state/resume_file_store.h"

namespace ryn3vm {
namespace {

constexpr char kSignature[] = "RSM";
// Room a save sets aside beside the heap's own bytes: each page's record head, and the
// head, stacks and positions written before the heap.
constexpr std::int64_t kSavedBytesPerPage = 64;
constexpr std::int64_t kSavedStateBytes = 64 * 1024;

// The version is kept for the callers to judge: loading a state demands the current one, while the
// comment functions take whatever ReadHead accepts.
struct Head {
    std::int32_t version = 0;
    std::vector<std::string> comments;
};

// Signature, version above 6, the key, the comments; the stream is left behind them.
bool ReadHead(memory::CFastMemory& stream, const std::string& key, Head& head)
{
    std::string signature;
    std::string storedKey;
    std::int32_t count = 0;
    if (!stream.ReadString(signature) || signature != kSignature || !stream.ReadInt(head.version) ||
        head.version <= 6 || !stream.ReadString(storedKey) || storedKey != key || !stream.ReadInt(count) ||
        count < 0) {
        return false;
    }
    // The count reserves no memory, so one that is too large merely ends at the first string that
    // cannot be read.
    for (std::int32_t i = 0; i < count; ++i) {
        std::string text;
        if (!stream.ReadString(text)) {
            return false;
        }
        head.comments.push_back(std::move(text));
    }
    return true;
}

bool WriteHead(memory::CFastMemory& stream, std::int32_t version, const std::string& key,
               const std::vector<std::string>& comments)
{
    // Strings go out with their terminating zero, hence the extra byte: a key of three characters
    // takes four.
    bool ok = stream.WriteBytes(kSignature, sizeof(kSignature)) && stream.WriteInt(version) &&
              stream.WriteBytes(key.c_str(), static_cast<std::int32_t>(key.size() + 1)) &&
              stream.WriteInt(static_cast<std::int32_t>(comments.size()));
    for (const std::string& text : comments) {
        ok = ok && stream.WriteBytes(text.c_str(), static_cast<std::int32_t>(text.size() + 1));
    }
    return ok;
}

bool WriteWords(memory::CFastMemory& stream, const std::vector<std::int32_t>& words)
{
    bool ok = stream.WriteInt(static_cast<std::int32_t>(words.size()));
    for (std::int32_t word : words) {
        ok = ok && stream.WriteInt(word);
    }
    return ok;
}

std::int32_t Remaining(const memory::CFastMemory& stream)
{
    return stream.GetSize() - stream.GetPosition();
}

bool ReadWords(memory::CFastMemory& stream, std::vector<std::int32_t>& words, std::int32_t limit)
{
    std::int32_t count = 0;
    // Both bounds are tested before the resize, so a damaged count cannot force a large
    // allocation. Dividing the remaining bytes avoids an overflow: 100 bytes left allow at most 25
    // words.
    if (!stream.ReadInt(count) || count < 0 || count > limit || count > Remaining(stream) / 4) {
        return false;
    }
    words.resize(static_cast<std::size_t>(count));
    for (std::int32_t& word : words) {
        if (!stream.ReadInt(word)) {
            return false;
        }
    }
    return true;
}

// The head of an existing file. Saves come often and only need the comments, so a
// packed file is first inflated just far enough for a usual head.
bool ReadExistingHead(CResumeFileStore& store, const std::string& name, const std::string& key, Head& head)
{
    constexpr std::int32_t kUsualHead = 64 * 1024;
    if (!CResumeFileStore::IsMemoryName(name)) {
        memory::CFastMemory prefix;
        if (store.GetPackedFile().ReadPrefix(name, prefix, kUsualHead) && ReadHead(prefix, key, head)) {
            return true;
        }
        // The failed attempt may have left a version and some comments behind, and ReadHead
        // appends to what it finds.
        head = Head{};
        // A shorter prefix already held the whole contents, or nothing was read, so inflating the
        // full file would not find a better head.
        if (prefix.GetSize() < kUsualHead) {
            return false;
        }
    }
    memory::CFastMemory whole;
    return store.Read(name, whole, true) && ReadHead(whole, key, head);
}

}  // namespace

bool CResumeState::WritePosition(memory::CFastMemory& stream, std::int32_t offset)
{
    if (!stream.WriteInt(offset)) {
        return false;
    }
    // A negative offset belongs to no function and is stored as the bare number; ReadPosition
    // returns it unchanged.
    if (offset < 0) {
        return true;
    }
    const FunctionDesc* function = m_program.FindFunctionAt(static_cast<std::uint32_t>(offset));
    if (function == nullptr) {
        return usernotice::Error("ＩＰ変換に失敗しました"_sj);
    }
    // For a function at address 1000, offset 1040 is stored as 1040, the signature, 40 and the
    // check value. If the function sits at 1200 when loading, the position becomes 1240; of the
    // first number only the sign matters then.
    return stream.WriteBytes(function->signature.c_str(),
                             static_cast<std::int32_t>(function->signature.size() + 1)) &&
           stream.WriteInt(offset - static_cast<std::int32_t>(function->address)) &&
           stream.WriteInt(static_cast<std::int32_t>(function->checkValue));
}

bool CResumeState::ReadPosition(memory::CFastMemory& stream, std::int32_t& offset)
{
    std::int32_t stored = 0;
    if (!stream.ReadInt(stored)) {
        return false;
    }
    if (stored < 0) {
        offset = stored;
        return true;
    }
    std::string signature;
    std::int32_t inFunction = 0;
    std::int32_t checksum = 0;
    if (!stream.ReadString(signature) || !stream.ReadInt(inFunction) || !stream.ReadInt(checksum)) {
        return false;
    }
    const FunctionDesc* function = m_program.GetFunction(m_program.FindFunctionBySignature(signature));
    if (function == nullptr) {
        return false;
    }
    // Just the functions named by the current position and the return offsets are compared, so a
    // change elsewhere in the program does not stop the load here.
    if (function->checkValue != static_cast<std::uint32_t>(checksum)) {
        m_checksumMismatch = true;
        m_detail = common::Format("%s 元CRC %08x セーブデータCRC %08x"_sj, signature.c_str(),
                                  function->checkValue, static_cast<std::uint32_t>(checksum));
        return false;
    }
    // A damaged or edited offset must still point into the same function's code.
    const std::int64_t position = static_cast<std::int64_t>(function->address) + inFunction;
    // The sum is held in 64 bits so that a large stored offset cannot wrap, and the size test
    // comes before the cast for the lookup.
    if (inFunction < 0 || position >= static_cast<std::int64_t>(m_program.GetCodeSize()) ||
        m_program.FindFunctionAt(static_cast<std::uint32_t>(position)) != function) {
        return false;
    }
    offset = static_cast<std::int32_t>(position);
    return true;
}

bool CResumeState::Write(const std::string& name, const std::string& key, const ResumeSnapshot& state)
{
    Head old;
    // A first save under this name, or a file with another key, starts without comments.
    if (!ReadExistingHead(m_store, name, key, old)) {
        old.comments.clear();
    }
    memory::CFastMemory stream;
    // Sized for the whole heap at once: a stream grown as it is written copies a large heap
    // over and over and faults each new block in page by page.
    const std::int64_t expected = static_cast<std::int64_t>(m_table.GetTotalBytes()) +
                                  static_cast<std::int64_t>(m_table.GetSlotCount()) * kSavedBytesPerPage +
                                  kSavedStateBytes;
    // The estimate is a reserve and no limit: 10,000,000 heap bytes in 2,000 slots ask for
    // 10,000,000 + 128,000 + 65,536 = 10,193,536. When it is too large or cannot be allocated, the
    // save goes on without it.
    if (expected < std::numeric_limits<std::int32_t>::max() &&
        stream.Resize(static_cast<std::int32_t>(expected))) {
        platform::PreferLargePages(stream.GetData(), static_cast<std::size_t>(expected));
        stream.Resize(0);
    }
    // Read takes the fields in exactly this order; a change here needs the same change there and a
    // new version number.
    if (!WriteHead(stream, kResumeVersion, key, old.comments) || !WritePosition(stream, state.ip) ||
        !WriteWords(stream, state.valueStack) || !WriteWords(stream, state.localPages) ||
        !WriteWords(stream, state.callKinds) || !WriteWords(stream, state.objectPages) ||
        !stream.WriteInt(static_cast<std::int32_t>(state.returnOffsets.size()))) {
        return false;
    }
    for (std::int32_t offset : state.returnOffsets) {
        if (!WritePosition(stream, offset)) {
            return false;
        }
    }
    // The store is reached only after the whole state has been serialised, so an earlier failure
    // leaves the existing file alone.
    return m_table.Save(stream) && m_store.Write(name, stream, true);
}

bool CResumeState::Read(const std::string& name, const std::string& key, ResumeSnapshot& state)
{
    m_checksumMismatch = false;
    m_heapChanged = false;
    m_detail.clear();
    memory::CFastMemory stream;
    Head head;
    if (!m_store.Read(name, stream, true) || !ReadHead(stream, key, head) || head.version != kResumeVersion) {
        return false;
    }
    ResumeSnapshot read;
    std::int32_t returns = 0;
    // The current position must lie in a function, whereas return offsets may be negative. The
    // value stack is bounded only by the bytes left, the frame lists by the call stack's capacity.
    if (!ReadPosition(stream, read.ip) || read.ip < 0 ||
        !ReadWords(stream, read.valueStack, Remaining(stream) / 4) ||
        !ReadWords(stream, read.localPages, CCallStack::kCapacity) ||
        !ReadWords(stream, read.callKinds, CCallStack::kCapacity) ||
        !ReadWords(stream, read.objectPages, CCallStack::kCapacity) || !stream.ReadInt(returns) ||
        returns < 0 || returns > CCallStack::kCapacity) {
        return false;
    }
    read.returnOffsets.resize(static_cast<std::size_t>(returns));
    for (std::int32_t& offset : read.returnOffsets) {
        if (!ReadPosition(stream, offset)) {
            return false;
        }
    }
    // Set before the load, because a load that fails partway may already have replaced some of the
    // heap.
    m_heapChanged = true;
    if (!m_table.Load(stream)) {
        return false;
    }
    // The frames must name pages that the loaded heap really holds.
    for (std::int32_t page : read.localPages) {
        // A page of -1 is accepted as a frame without one; any other number must be a function
        // page here and a struct page in the next loop.
        if (page != -1 && m_table.GetFuncPage(page) == nullptr) {
            return false;
        }
    }
    for (std::int32_t page : read.objectPages) {
        if (page != -1 && m_table.GetStructPage(page) == nullptr) {
            return false;
        }
    }
    // The caller's snapshot is assigned only after every check has passed.
    state = std::move(read);
    return true;
}

bool ReadResumeComments(CResumeFileStore& store, const std::string& key, const std::string& name,
                        std::vector<std::string>& texts)
{
    texts.clear();
    memory::CFastMemory stream;
    Head head;
    if (!store.Read(name, stream, true) || !ReadHead(stream, key, head)) {
        return false;
    }
    texts = std::move(head.comments);
    return true;
}

bool WriteResumeComments(CResumeFileStore& store, const std::string& key, const std::string& name,
                         const std::vector<std::string>& texts)
{
    // Used when no file with this key can be read; otherwise the old version is kept, as it
    // describes the bytes carried over.
    std::int32_t version = kCommentOnlyVersion;
    memory::CFastMemory old;
    const std::uint8_t* rest = nullptr;
    std::int32_t restSize = 0;
    Head head;
    if (store.Read(name, old, true) && ReadHead(old, key, head)) {
        version = head.version;
        // ReadHead has left the position just behind the old comments, so this is the saved state.
        // It points into the old stream's buffer, which must stay unchanged until the bytes are
        // written.
        rest = old.GetData() + old.GetPosition();
        restSize = Remaining(old);
    }
    memory::CFastMemory stream;
    return WriteHead(stream, version, key, texts) && (restSize == 0 || stream.WriteBytes(rest, restSize)) &&
           store.Write(name, stream, true);
}

}  // namespace ryn3vm
