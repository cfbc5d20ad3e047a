/*
 * Speaks the debugger's side of a message link with the engine and turns its binary replies into
 * plain structures. The queries go through CDebuggerLink::Request, which sends over the socket or
 * an attached transport and keeps the reply frames in m_replies; the query methods then pick a
 * frame with FindReply and decode its block with the Read functions. Each Request that goes out
 * discards the earlier replies, so a frame has to be used before the next one. Once m_ended is
 * set, requests fail until Connect or Attach clears it. Changes to breakpoints are confirmed by
 * reading the list again.
 */
#include "dpdebugger/debugger_link.h"

#include <algorithm>

#include "base/file_image.h"
#include "debugtools/break_point.h"
#include "debugtools/controller.h"
#include "debugtools/tool_hub.h"
#include "debugtools/tool_messages.h"
#include "platform/debug_socket.h"

namespace dpdebugger {
namespace {

namespace msg = dpanalysis::message;

// Two strings and an integer, in this order; callers count such an entry as at least 6 bytes, one
// for each string and four for the integer. A failed read leaves the entry partly filled.
bool ReadNamed(fileimage::CFileImageAnalyser& in, SNamedEntry& entry)
{
    return in.ReadString(entry.name) && in.ReadString(entry.text) && in.ReadInt(entry.value);
}

// Counts from the engine are trusted only as far as the bytes behind them go:
// every entry takes at least this many bytes.
bool Plausible(fileimage::CFileImageAnalyser& in, std::int32_t count, std::size_t entryBytes)
{
    // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 100 bytes
    // left and entries of 18, 100 / 18 gives 5, so a count of 5 passes and 6 is refused before any
    // loop or allocation relies on it.
    return count >= 0 && static_cast<std::size_t>(count) <= in.GetRemaining() / entryBytes;
}

bool ReadFrameList(fileimage::CFileImageAnalyser& in, std::vector<SFrame>& frames)
{
    std::int32_t count = 0;
    // 18 is four integers of 4 bytes and two strings of at least 1 byte each.
    if (!in.ReadInt(count) || !Plausible(in, count, 18)) {
        return false;
    }
    // Cleared only once the count is accepted; a failure further on leaves the frames read so far
    // in the list.
    frames.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        SFrame frame;
        if (!in.ReadInt(frame.functionPage) || !in.ReadString(frame.functionName) ||
            !in.ReadString(frame.displayName) || !in.ReadInt(frame.thisPage) ||
            !in.ReadInt(frame.returnFile) || !in.ReadInt(frame.returnLine)) {
            return false;
        }
        frames.push_back(std::move(frame));
    }
    return true;
}

// The order of the reads is the layout of the block, and it differs from the slots of a page
// image: here a type code comes first and the referencing flag is a whole integer, not a char.
bool ReadVariableEntry(fileimage::CFileImageAnalyser& in, SVariable& variable)
{
    std::int32_t counted = 0;
    if (!in.ReadInt(variable.typeCode) || !in.ReadString(variable.typeName) ||
        !in.ReadString(variable.name) || !in.ReadInt(variable.raw) || !in.ReadString(variable.text) ||
        !in.ReadInt(variable.referenceCount) || !in.ReadInt(counted) || !in.ReadInt(variable.page) ||
        !in.ReadInt(variable.slot)) {
        return false;
    }
    variable.referencing = counted != 0;
    return true;
}

// The kind comes first and decides the layout of the rest. All containers are emptied beforehand,
// so the ones a kind does not use stay empty and an image used before shows nothing of its last
// page.
bool ReadPageImageFrom(fileimage::CFileImageAnalyser& in, SPageImage& image)
{
    image.slots.clear();
    image.entries.clear();
    image.text.clear();
    image.description.clear();
    if (!in.ReadInt(image.kind)) {
        return false;
    }
    switch (image.kind) {
        case pagekind::kString:
            return in.ReadString(image.text);
        case pagekind::kDelegate: {
            std::int32_t count = 0;
            // One string and two integers make the least entry of 9 bytes.
            if (!in.ReadInt(count) || !Plausible(in, count, 9)) {
                return false;
            }
            for (std::int32_t i = 0; i < count; ++i) {
                SDelegateEntry entry;
                if (!in.ReadString(entry.text) || !in.ReadInt(entry.page) ||
                    !in.ReadInt(entry.referenceCount)) {
                    return false;
                }
                image.entries.push_back(std::move(entry));
            }
            return true;
        }
        case pagekind::kGlobal:
        case pagekind::kFunction:
        case pagekind::kArray:
        case pagekind::kStruct: {
            std::int32_t count = 0;
            // 18 is the size of an array slot with empty text: four integers, one string and one
            // char. The other kinds add two strings to each slot, so for them the check is only
            // looser. The description follows the count and is absent for a global page.
            if (!in.ReadInt(count) || !Plausible(in, count, 18) ||
                (image.kind != pagekind::kGlobal && !in.ReadString(image.description))) {
                return false;
            }
            for (std::int32_t i = 0; i < count; ++i) {
                SVariable slot;
                char referencing = 0;
                // Array slots come without type and name, so reading those strings for an array
                // would shift everything after them.
                if ((image.kind != pagekind::kArray &&
                     (!in.ReadString(slot.typeName) || !in.ReadString(slot.name))) ||
                    !in.ReadInt(slot.raw) || !in.ReadString(slot.text) || !in.ReadChar(referencing) ||
                    !in.ReadInt(slot.referenceCount) || !in.ReadInt(slot.page) || !in.ReadInt(slot.slot)) {
                    return false;
                }
                // The element's index serves as its name: the third slot becomes "[2]".
                if (image.kind == pagekind::kArray) {
                    slot.name = "[" + std::to_string(i) + "]";
                }
                slot.referencing = referencing != 0;
                image.slots.push_back(std::move(slot));
            }
            return true;
        }
        // The length of an unknown kind cannot be told, so nothing after it, such as the total
        // size, could be read either.
        default:
            return false;
    }
}

}  // namespace

bool ReadFrames(const std::vector<std::uint8_t>& block, std::vector<SFrame>& frames)
{
    fileimage::CFileImageAnalyser in(block);
    return ReadFrameList(in, frames);
}

// A count of 0 with bytes behind it is read as one entry, a count of 0 with nothing behind it as
// an empty list. Bytes left after the last entry are not looked at.
bool ReadVariables(const std::vector<std::uint8_t>& block, std::vector<SVariable>& variables)
{
    fileimage::CFileImageAnalyser in(block);
    std::int32_t count = 0;
    if (!in.ReadInt(count)) {
        return false;
    }
    // A global page's reply counts 0 and carries its one entry.
    const std::int32_t entries = count == 0 && in.GetRemaining() > 0 ? 1 : count;
    if (!Plausible(in, entries, 30)) {
        return false;
    }
    variables.clear();
    for (std::int32_t i = 0; i < entries; ++i) {
        SVariable variable;
        if (!ReadVariableEntry(in, variable)) {
            return false;
        }
        variables.push_back(std::move(variable));
    }
    return true;
}

// The total size stands behind the page's own data, so it can be read only after the whole image
// was decoded.
bool ReadPageImage(const std::vector<std::uint8_t>& block, SPageImage& image)
{
    fileimage::CFileImageAnalyser in(block);
    return ReadPageImageFrom(in, image) && in.ReadInt(image.totalSize);
}

// Three lists in a fixed order: source files, structures with their methods, functions. Nothing
// marks where one ends, so every field has to be read even when it is not kept. On failure the
// outputs may hold part of the data; LoadProgram therefore passes locals.
bool ReadProgramData(const std::vector<std::uint8_t>& block, std::vector<SSourceFile>& files,
                     std::vector<SStructure>& structures, std::vector<SNamedEntry>& functions)
{
    files.clear();
    structures.clear();
    functions.clear();
    fileimage::CFileImageAnalyser in(block);
    std::int32_t count = 0;
    if (!in.ReadInt(count) || !Plausible(in, count, 6)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        SSourceFile file;
        std::int32_t references = 0;
        if (!in.ReadString(file.name) || !in.ReadString(file.text) || !in.ReadInt(references) ||
            !Plausible(in, references, 48)) {
            return false;
        }
        // The references of a file are not kept. They are read field by field only to reach the
        // next file, so value, number and skipped are overwritten again and again.
        for (std::int32_t r = 0; r < references; ++r) {
            std::int32_t value = 0;
            float number = 0.0f;
            std::string skipped;
            if (!in.ReadInt(value) || !in.ReadInt(value) || !in.ReadString(skipped) ||
                !in.ReadString(skipped)) {
                return false;
            }
            for (int k = 0; k < 7; ++k) {
                if (!in.ReadInt(value)) {
                    return false;
                }
            }
            if (!in.ReadFloat(number) || !in.ReadString(skipped)) {
                return false;
            }
        }
        files.push_back(std::move(file));
    }
    // 10 is a named entry of at least 6 bytes and the 4 bytes of its method count; the methods
    // themselves are checked against what is left once their count is known.
    if (!in.ReadInt(count) || !Plausible(in, count, 10)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        SStructure structure;
        std::int32_t methods = 0;
        if (!ReadNamed(in, structure.entry) || !in.ReadInt(methods) || !Plausible(in, methods, 6)) {
            return false;
        }
        for (std::int32_t m = 0; m < methods; ++m) {
            SNamedEntry method;
            if (!ReadNamed(in, method)) {
                return false;
            }
            structure.methods.push_back(std::move(method));
        }
        structures.push_back(std::move(structure));
    }
    if (!in.ReadInt(count) || !Plausible(in, count, 6)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        SNamedEntry function;
        if (!ReadNamed(in, function)) {
            return false;
        }
        functions.push_back(std::move(function));
    }
    return true;
}

CDebuggerLink::CDebuggerLink(std::string gameFolder) : m_gameFolder(std::move(gameFolder)) {}

// The flags are reset before the hello, since Request fails at once while m_ended is set. True
// needs both the connection and an answered hello.
bool CDebuggerLink::Connect(const std::string& socketPath)
{
    m_ended = false;
    m_taken = false;
    return m_client.Connect(socketPath) && Request(msg::kHello);
}

// Follows who holds the engine's link. The last notice in the batch decides: taken then free leads
// to a new hello, free then taken only marks the link as taken. A free notice without an earlier
// taken one does nothing.
void CDebuggerLink::TakeNotices(const std::vector<platform::DebugFrame>& frames)
{
    bool free = false;
    for (const platform::DebugFrame& frame : frames) {
        if (frame.message == dptransport::kLinkTaken) {
            m_taken = true;
            free = false;
        } else if (frame.message == dptransport::kLinkFree) {
            free = true;
        }
    }
    // Asks m_client directly and not through Request, which calls this method and would clear the
    // replies its own caller is about to read. If the hello fails, m_taken stays set.
    if (free && m_taken && !m_transport && m_client.IsOpen() && m_client.Request(msg::kHello)) {
        m_taken = false;
    }
}

// From here on Request hands its frames to the transport instead of the socket, and Poll no longer
// reads the socket.
void CDebuggerLink::Attach(Transport transport)
{
    m_transport = std::move(transport);
    m_ended = false;
}

// Searches from the newest frame back, so of several replies with the same message the last one
// counts. The pointer leads into m_replies and is void after the next Request; null means the
// engine sent no such frame.
const platform::DebugFrame* CDebuggerLink::FindReply(std::uint32_t message) const
{
    for (auto at = m_replies.rbegin(); at != m_replies.rend(); ++at) {
        if (at->message == message) {
            return &*at;
        }
    }
    return nullptr;
}

// Over a transport nothing is sent; the link is only marked as ended. Over the socket the close
// message has to go out before the connection is shut, and it is skipped when the link has already
// ended.
void CDebuggerLink::Close()
{
    if (m_transport) {
        m_ended = true;
        return;
    }
    if (m_client.IsOpen() && !m_ended) {
        // Lets a game the tool holds go on.
        m_client.Request(msg::kClose);
    }
    m_client.Close();
    m_ended = true;
}

// Returns whether the link is still usable. With a transport there is nothing to read, so only the
// flag is reported.
bool CDebuggerLink::Poll()
{
    if (m_ended || m_transport) {
        return !m_ended;
    }
    std::vector<platform::DebugFrame> frames;
    const bool open = m_client.Poll(frames);
    for (const platform::DebugFrame& frame : frames) {
        if (frame.message == msg::kClose) {
            m_ended = true;
        }
    }
    if (!open) {
        m_ended = true;
    }
    // Notices are taken only on a live link, because TakeNotices may send a hello.
    if (!m_ended) {
        TakeNotices(frames);
    }
    return !m_ended;
}

// With a transport, or once the link has ended, there is no wait at all and the call returns
// immediately; a loop around it gets no pause from timeoutMs then.
bool CDebuggerLink::WaitAndPoll(int timeoutMs)
{
    if (!m_ended && !m_transport) {
        platform::WaitForDebugInput({m_client.NativeHandle()}, timeoutMs);
    }
    return Poll();
}

// True means that the engine answered. False leaves two cases apart: with a text in m_refusal and
// the link still open, the engine refused and further requests are possible; otherwise the link
// has ended. Replies and refusal of the previous request are cleared once the request is going
// out.
bool CDebuggerLink::Request(std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
                            const std::string& mapping, const std::vector<std::uint8_t>* block)
{
    if (m_ended) {
        return false;
    }
    bool answered = false;
    m_replies.clear();
    m_refusal.clear();
    if (m_transport) {
        platform::DebugFrame request;
        request.message = message;
        request.wParam = wParam;
        request.lParam = lParam;
        request.mapping = mapping;
        if (block != nullptr) {
            request.block = *block;
        }
        answered = m_transport(request, m_replies, m_refusal);
    } else {
        answered = m_client.Request(message, wParam, lParam, mapping, block);
        m_replies = m_client.GetReplies();
        m_refusal = m_client.GetRefusal();
        // A notice can arrive among the replies and would be missed by Poll, so it is handled
        // here. m_replies is already a copy, which lets TakeNotices use m_client again without
        // changing what the caller will read.
        if (m_client.IsOpen() && FindReply(msg::kClose) == nullptr) {
            TakeNotices(m_replies);
        }
    }
    if (FindReply(msg::kClose) != nullptr || (!m_transport && !m_client.IsOpen()) ||
        (!answered && m_refusal.empty())) {
        // Closed, or silent past the wait: nothing more will come.
        m_ended = true;
        m_client.Close();
        return false;
    }
    return answered;
}

// Fetches the program data once and serves it from memory afterwards. GetFileName and
// GetSourceLine are const and cannot fetch it, so they give empty strings until this has
// succeeded.
bool CDebuggerLink::LoadProgram()
{
    if (m_programLoaded) {
        return true;
    }
    if (!Request(msg::kProgramData)) {
        return false;
    }
    const platform::DebugFrame* data = FindReply(msg::kProgramData);
    if (data == nullptr) {
        return false;
    }
    // Decoded into locals and moved over only when complete, so a damaged block leaves the members
    // as they were and the next call asks again.
    std::vector<SSourceFile> read;
    std::vector<SStructure> structures;
    std::vector<SNamedEntry> functions;
    if (!ReadProgramData(data->block, read, structures, functions)) {
        return false;
    }
    m_files = std::move(read);
    m_structures = std::move(structures);
    m_functions = std::move(functions);
    m_programLoaded = true;
    return true;
}

// Returns the index that the engine's messages use as file number, or -1 when the name is unknown
// or the program data cannot be had. An exact match anywhere in the list goes before a match
// without folders.
int CDebuggerLink::FindFile(const std::string& name)
{
    if (!LoadProgram()) {
        return -1;
    }
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i].name == name) {
            return static_cast<int>(i);
        }
    }
    // The stored name may carry folders the person does not know of.
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        // For a stored "scripts\main.d" the part after the last separator is "main.d", which then
        // matches. When two folders hold the same name, the first one in the list is taken.
        const std::string& stored = m_files[i].name;
        const std::size_t cut = stored.find_last_of("\\/");
        if (cut != std::string::npos && stored.substr(cut + 1) == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string CDebuggerLink::GetFileName(int file) const
{
    return file >= 0 && static_cast<std::size_t>(file) < m_files.size()
               ? m_files[static_cast<std::size_t>(file)].name
               : std::string();
}

std::string CDebuggerLink::GetSourceLine(int file, int line) const
{
    if (file < 0 || static_cast<std::size_t>(file) >= m_files.size() || line < 0) {
        return {};
    }
    const std::string& text = m_files[static_cast<std::size_t>(file)].text;
    std::size_t start = 0;
    for (int i = 0; i < line; ++i) {
        start = text.find('\n', start);
        if (start == std::string::npos) {
            return {};
        }
        ++start;
    }
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
        end = text.size();
    }
    if (end > start && text[end - 1] == '\r') {
        --end;
    }
    return start <= text.size() ? text.substr(start, end - start) : std::string();
}

bool CDebuggerLink::QueryRunning(bool& running)
{
    if (!Request(msg::kRunningState)) {
        return false;
    }
    const platform::DebugFrame* state = FindReply(msg::kRunningState);
    if (state == nullptr) {
        return false;
    }
    running = state->wParam != 0;
    return true;
}

// Sends nothing; it reads the replies of the request made just before. A reply without frames is
// no error: the position is reset to a fresh SPosition and the result is still true, so callers
// have to look at position.known.
bool CDebuggerLink::ReadPosition(SPosition& position) const
{
    position = SPosition();
    const platform::DebugFrame* frames = FindReply(msg::kFrames);
    if (frames == nullptr) {
        return true;
    }
    if (!ReadFrames(frames->block, position.frames)) {
        return false;
    }
    position.known = true;
    position.file = static_cast<std::int32_t>(frames->wParam);
    position.line = frames->lParam;
    return true;
}

// Position and running state both come from the replies to the one command, so they belong
// together. The frames may be missing, but the running state must be there; without it the call
// fails although position has been written.
bool CDebuggerLink::SendCommand(int command, SPosition& position, bool& running)
{
    if (!Request(msg::kCommand, static_cast<std::uint32_t>(command)) || !ReadPosition(position)) {
        return false;
    }
    const platform::DebugFrame* state = FindReply(msg::kRunningState);
    if (state == nullptr) {
        return false;
    }
    running = state->wParam != 0;
    return true;
}

bool CDebuggerLink::GetPosition(SPosition& position)
{
    return Request(msg::kFrames) && ReadPosition(position);
}

bool CDebuggerLink::GetFrameVariables(int page, std::vector<SVariable>& variables)
{
    if (!Request(msg::kFrameVariables, static_cast<std::uint32_t>(page))) {
        return false;
    }
    const platform::DebugFrame* reply = FindReply(msg::kFrameVariables);
    return reply != nullptr && ReadVariables(reply->block, variables);
}

bool CDebuggerLink::GetPageVariables(int page, int slot, std::vector<SVariable>& variables)
{
    if (!Request(msg::kPageVariables, static_cast<std::uint32_t>(page), slot)) {
        return false;
    }
    const platform::DebugFrame* reply = FindReply(msg::kPageVariables);
    return reply != nullptr && ReadVariables(reply->block, variables);
}

// The page number is taken from the reply, not from the argument, so the image names the page the
// engine really sent.
bool CDebuggerLink::GetPage(int page, int slot, SPageImage& image)
{
    if (!Request(msg::kPageView, static_cast<std::uint32_t>(page), slot)) {
        return false;
    }
    const platform::DebugFrame* reply = FindReply(msg::kPageView);
    if (reply == nullptr || !ReadPageImage(reply->block, image)) {
        return false;
    }
    image.page = static_cast<std::int32_t>(reply->wParam);
    return true;
}

// For a referencing variable, raw is the number of the page it refers to. Any other raw value is
// plain data and must not be used as a page, hence the test of referencing first; a negative raw
// refers to no page.
bool CDebuggerLink::OpenVariable(const SVariable& variable, SPageImage& image)
{
    return variable.referencing && variable.raw >= 0 && GetPage(variable.raw, -1, image);
}

bool CDebuggerLink::GetPageTable(std::vector<SPageInfo>& pages, std::int32_t& totalSize)
{
    if (!Request(msg::kPageTable)) {
        return false;
    }
    const platform::DebugFrame* reply = FindReply(msg::kPageTable);
    if (reply == nullptr) {
        return false;
    }
    fileimage::CFileImageAnalyser in(reply->block);
    std::int32_t count = 0;
    if (!in.ReadInt(count) || !Plausible(in, count, 13)) {
        return false;
    }
    pages.clear();
    // The block does not carry page numbers: the position in the list is the number, so no entry
    // may be skipped or reordered here.
    for (std::int32_t page = 0; page < count; ++page) {
        SPageInfo info;
        info.page = page;
        if (!in.ReadInt(info.kind) || !in.ReadString(info.description) || !in.ReadInt(info.referenceCount) ||
            !in.ReadInt(info.size)) {
            return false;
        }
        pages.push_back(std::move(info));
    }
    // The total follows the last entry; if it is missing, the call fails although pages is already
    // filled.
    return in.ReadInt(totalSize);
}

bool CDebuggerLink::CheckReferences(bool& agree, std::vector<SReferenceMismatch>& mismatches)
{
    if (!Request(msg::kReferenceCheck)) {
        return false;
    }
    const platform::DebugFrame* reply = FindReply(msg::kReferenceCheck);
    if (reply == nullptr) {
        return false;
    }
    fileimage::CFileImageAnalyser in(reply->block);
    std::int32_t count = 0;
    if (!in.ReadInt(count) || !Plausible(in, count, 13)) {
        return false;
    }
    mismatches.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        SReferenceMismatch mismatch;
        if (!in.ReadInt(mismatch.page) || !in.ReadInt(mismatch.machineCount) ||
            !in.ReadInt(mismatch.counted) || !in.ReadString(mismatch.description)) {
            return false;
        }
        mismatches.push_back(std::move(mismatch));
    }
    // The verdict is the engine's own and is not derived from the list; only exactly 1 means
    // agreement.
    agree = reply->wParam == 1;
    return true;
}

bool CDebuggerLink::FindReferences(int page, std::vector<SReference>& references)
{
    if (!Request(msg::kReferences, static_cast<std::uint32_t>(page))) {
        return false;
    }
    const platform::DebugFrame* reply = FindReply(msg::kReferences);
    if (reply == nullptr) {
        return false;
    }
    fileimage::CFileImageAnalyser in(reply->block);
    std::int32_t count = 0;
    if (!in.ReadInt(count) || !Plausible(in, count, 14)) {
        return false;
    }
    references.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        SReference reference;
        if (!in.ReadInt(reference.kind) || !in.ReadInt(reference.page) || !in.ReadInt(reference.slot) ||
            !in.ReadString(reference.description) || !in.ReadString(reference.name)) {
            return false;
        }
        references.push_back(std::move(reference));
    }
    return true;
}

bool CDebuggerLink::GetValueLine(int file, int reference, std::string& line)
{
    if (!Request(msg::kValueLine, static_cast<std::uint32_t>(file), reference)) {
        return false;
    }
    const platform::DebugFrame* reply = FindReply(msg::kValueLine);
    if (reply == nullptr) {
        return false;
    }
    fileimage::CFileImageAnalyser in(reply->block);
    return in.ReadString(line);
}

// Writes the value, then reads the page again and returns the slot's text as the engine now shows
// it, which may differ from the text passed in. False can also come from this second step, after
// the engine has accepted the write, for example when the page has no such slot.
bool CDebuggerLink::SetValue(int page, int slot, const std::string& text, std::string& result)
{
    fileimage::CFileImageMaker block;
    block.WriteInt(0);
    block.WriteInt(page);
    block.WriteInt(slot);
    block.WriteString(text);
    if (!Request(msg::kSetValue, 0, 0, dpanalysis::kReceiveMapping, &block.bytes)) {
        return false;
    }
    SPageImage image;
    if (!GetPage(page, -1, image) || slot < 0 || static_cast<std::size_t>(slot) >= image.slots.size()) {
        return false;
    }
    result = image.slots[static_cast<std::size_t>(slot)].text;
    return true;
}

// The block comes in two forms. Both start with a count and 9 bytes for each point (two integers
// and a char); the longer one then adds a condition record for each point, in the same order. Two
// points without conditions take 4 + 2 * 9 = 22 bytes, and the end of the block right there tells
// the short form. Every failure returns an empty list.
bool ReadBreakPoints(const std::vector<std::uint8_t>& block, std::vector<SBreakPoint>& points,
                     bool& withConditions)
{
    points.clear();
    withConditions = false;
    fileimage::CFileImageAnalyser in(block);
    std::int32_t count = 0;
    if (!in.ReadInt(count) || !Plausible(in, count, 9)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        SBreakPoint point;
        char enabled = 0;
        if (!in.ReadInt(point.file) || !in.ReadInt(point.line) || !in.ReadChar(enabled)) {
            points.clear();
            return false;
        }
        point.enabled = enabled != 0;
        points.push_back(std::move(point));
    }
    if (in.GetRemaining() == 0) {
        return true;
    }
    for (SBreakPoint& point : points) {
        if (!in.ReadInt(point.conditionKind) || !in.ReadString(point.condition) ||
            !in.ReadInt(point.conditionState) || point.conditionState < dpanalysis::conditionstate::kNone ||
            point.conditionState > dpanalysis::conditionstate::kCannotEvaluate) {
            points.clear();
            return false;
        }
    }
    // Bytes left over mean the block has some other layout, so what was decoded from it is not to
    // be relied on.
    if (in.GetRemaining() != 0) {
        points.clear();
        return false;
    }
    withConditions = true;
    return true;
}

// The program data has to be there first: it gives the file names, and loading it sends a request
// of its own, which would throw away the breakpoint reply if it came later.
bool CDebuggerLink::GetBreakPoints(std::vector<SBreakPoint>& points)
{
    if (!LoadProgram() || !Request(msg::kBreakPoints)) {
        return false;
    }
    const platform::DebugFrame* reply = FindReply(msg::kBreakPoints);
    bool withConditions = false;
    if (reply == nullptr || !ReadBreakPoints(reply->block, points, withConditions)) {
        return false;
    }
    dpanalysis::CBreakPointFile file(m_gameFolder);
    // The file is read only when the engine sent no conditions. Without a game folder it is not
    // loaded.
    if (!withConditions && !m_gameFolder.empty()) {
        file.Load();
    }
    for (SBreakPoint& point : points) {
        point.fileName = GetFileName(point.file);
        if (!withConditions) {
            // An engine that does not send its conditions: those of the
            // breakpoint file, judged by the engine's rule.
            for (const auto& stored : file.GetPoints()) {
                if (stored.fileName == point.fileName && stored.line == point.line) {
                    point.condition = stored.condition;
                    point.conditionKind = stored.kind;
                    break;
                }
            }
            dpanalysis::CBreakPoint judged(point.file, point.fileName, point.line, 0);
            judged.SetKind(point.conditionKind);
            judged.SetCondition(point.condition);
            point.conditionState = judged.GetConditionState();
        }
        // Built last, since the text depends on the file name and the condition state settled
        // above.
        point.displayText = dpanalysis::BreakPointDisplayText(point.enabled, point.conditionState,
                                                              point.fileName, point.line);
    }
    return true;
}

// Asks the engine for the whole list on each call, so the answer is current, but each call
// replaces m_replies. False means either that no point stands at exactly this line or that the
// list could not be read.
bool CDebuggerLink::FindBreakPoint(int file, int line, SBreakPoint* found)
{
    std::vector<SBreakPoint> points;
    if (!GetBreakPoints(points)) {
        return false;
    }
    for (const SBreakPoint& point : points) {
        if (point.file == file && point.line == line) {
            if (found != nullptr) {
                *found = point;
            }
            return true;
        }
    }
    return false;
}

// The message toggles, so sending it for a point that already exists would remove it; that case
// counts as success without sending. IsOpen tells a missing point from a link that ended during
// the search.
bool CDebuggerLink::AddBreakPoint(int file, int line)
{
    if (FindBreakPoint(file, line, nullptr)) {
        return true;
    }
    return IsOpen() && Request(msg::kToggleBreakPoint, static_cast<std::uint32_t>(file), line) &&
           FindBreakPoint(file, line, nullptr);
}

// The same toggle as in AddBreakPoint: without the search beforehand, a call for an empty line
// would place a breakpoint there.
bool CDebuggerLink::RemoveBreakPoint(int file, int line)
{
    if (!FindBreakPoint(file, line, nullptr)) {
        return false;
    }
    return Request(msg::kToggleBreakPoint, static_cast<std::uint32_t>(file), line) &&
           !FindBreakPoint(file, line, nullptr);
}

// The switch message carries file and line but not the wanted state, so it goes out only when the
// state differs. The point is then read again and has to show the wanted state.
bool CDebuggerLink::SetBreakPointEnabled(int file, int line, bool enabled)
{
    SBreakPoint point;
    if (!FindBreakPoint(file, line, &point)) {
        return false;
    }
    if (point.enabled == enabled) {
        return true;
    }
    return Request(msg::kSwitchBreakPoint, static_cast<std::uint32_t>(file), line) &&
           FindBreakPoint(file, line, &point) && point.enabled == enabled;
}

bool CDebuggerLink::SetBreakPointCondition(int file, int line, const std::string& condition, int kind,
                                           SBreakPoint* result)
{
    if (m_gameFolder.empty() || !LoadProgram() || file < 0 ||
        static_cast<std::size_t>(file) >= m_files.size()) {
        return false;
    }
    // Conditions travel in the breakpoint file, which the engine reads again
    // with the list, all at once. The condition is written first and the
    // engine places a new breakpoint from the file with it: were the
    // breakpoint placed first, a line the game runs all the time would stop
    // without its condition before the engine read it.
    const std::string fileName = GetFileName(file);
    dpanalysis::CBreakPointFile points(m_gameFolder);
    points.Load();
    // A copy, because the changes to points below would otherwise lose the earlier state needed to
    // put the file back.
    const std::vector<dpanalysis::CBreakPointFile::SPoint> before = points.GetPoints();
    points.SetCondition(fileName, line, condition, kind);
    if (!points.Save()) {
        return false;
    }
    SBreakPoint point;
    // FindBreakPoint requests the list, and that request is what makes the engine read the saved
    // file. Comparing the condition as well catches a point that exists at the line but did not
    // take the new condition.
    if (FindBreakPoint(file, line, &point) && point.condition == condition) {
        if (result != nullptr) {
            *result = point;
        }
        return true;
    }
    // No code at or before the line: the engine leaves the point in the file
    // only, where it is not wanted; the file goes back to what it held.
    points.Load();
    // File name and line together identify a stored point. Not found means that the point came
    // from this call and is to be removed; found means that its earlier condition and kind are set
    // again.
    const auto old = std::find_if(before.begin(), before.end(), [&](const auto& stored) {
        return stored.fileName == fileName && stored.line == line;
    });
    if (old == before.end()) {
        points.Remove(fileName, line);
    } else {
        points.SetCondition(fileName, line, old->condition, old->kind);
        points.Save();
    }
    return false;
}

// No reply frame is read: the result says only whether the engine answered the request.
bool CDebuggerLink::OpenSource(int file, int line)
{
    return Request(msg::kOpenSource, static_cast<std::uint32_t>(file), line);
}

}  // namespace dpdebugger
