// A debug tool's stream as the engine reads it: frames one after another, each
// size checked against the stream and its fields against the frame; every frame
// that passes is then handled as the debugger handles its message, over a small
// page heap of its own (a new variable value, page views and variable lists
// for the pages and slots the frame names).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/memory.h"
#include "debugtools/model.h"
#include "debugtools/tool_messages.h"
#include "platform/debug_socket.h"
#include "vm/vm_debug.h"

namespace {

// A type with a code and at most one element type, which is enough for plain values and arrays.
// The element is only pointed to, so it must outlive the type; kInt is therefore defined ahead of
// kIntArray.
class CType : public IDebugFileObjType {
public:
    CType(int code, const CType* element = nullptr) : m_code(code), m_element(element) {}
    int GetTypeCode() const override { return m_code; }
    std::string GetName() const override { return m_code == 13 ? "Point" : ""; }
    int GetElementCount() const override { return m_element != nullptr ? 1 : 0; }
    const IDebugFileObjType* GetElement(int n) const override { return n == 0 ? m_element : nullptr; }

private:
    int m_code;
    const CType* m_element;
};

const CType kInt(10);
const CType kFloat(11);
const CType kString(12);
const CType kBool(47);
const CType kIntArray(79, &kInt);

struct SPage {
    int kind;
    common::CInterfacePtr<IMemory> memory;
    int refs;
};

// Pages: 0 global (int, float, string, bool), 1 function page of function 0
// (one int), 2 a string, 3 an int array, 4 a struct (x, y), 5 a delegate.
class CFakeMachine : public IVMDebugPage, public IVMDebugQcfFile {
public:
    // A page's number is its place in m_pages, so the order of these calls is fixed: the current
    // function page is answered as 1 and its object as 4, both by number.
    CFakeMachine()
    {
        // One slot for each global, in the order of GetGlobalType. 0x3FC00000 is the bit pattern
        // of the float 1.5, and the 2 in the string slot is the number of the page that holds
        // "abc".
        Add(0, {7, 0x3FC00000, 2, 1}, 1);
        Add(1, {3}, 1);
        // Four bytes: the three letters and the closing zero.
        m_pages.push_back({2, common::CInterfacePtr<IMemory>(new common::CIMemory("abc", 4)), 1});
        Add(3, {1, 2, 3}, 1);
        Add(4, {10, 20}, 1);
        Add(5, {4, 0, 4}, 1);
    }

    int GetSlotCount() override { return static_cast<int>(m_pages.size()); }
    // Page numbers come straight from a frame, so any value can arrive here. One outside the heap
    // gives null, and the number queries give -1 in the same way.
    IMemory* GetPageMemory(int p) override { return Valid(p) ? m_pages[Index(p)].memory.Get() : nullptr; }
    int GetCurrentLocalPage() override { return 1; }
    int GetCurrentStructPage() override { return -1; }
    int GetPageKind(int p) override { return Valid(p) ? m_pages[Index(p)].kind : -1; }
    int GetPageFunction(int p) override { return GetPageKind(p) == 1 ? 0 : -1; }
    int GetPageStructIndex(int p) override { return GetPageKind(p) == 4 ? 0 : -1; }
    int GetGlobalPageNumber() override { return 0; }
    int GetArrayDepth(int p) override { return GetPageKind(p) == 3 ? 1 : -1; }
    const IDebugFileObjType* GetArrayElementType(int p) override
    {
        return GetPageKind(p) == 3 ? &kInt : nullptr;
    }
    int GetLocalPageCount() override { return 2; }
    // Two levels are reported but only level 0 has a page. Level 1 answers -1, so the model also
    // meets a level without one.
    int GetLocalPageAt(int k) override { return k == 0 ? 1 : (k == 1 ? -1 : -1); }
    int GetArrayBaseStructIndex(int) override { return -1; }
    int GetRefCount(int p) override { return Valid(p) ? m_pages[Index(p)].refs : -1; }
    // The function page belongs to the struct page 4, in line with its name Point@Move.
    int GetPageObject(int p) override { return GetPageKind(p) == 1 ? 4 : -1; }
    int GetStructPageCount() override { return 0; }
    int GetStructPageAt(int) override { return -1; }
    int GetReturnCount() override { return 1; }
    int GetReturnAt(int k) override { return k == 0 ? 0 : -1; }

    const char* GetFunctionName(int n) override { return n == 0 ? "Point@Move" : nullptr; }
    const char* GetStructName(int n) override { return n == 0 ? "Point" : nullptr; }
    // The one variable corresponds to the single slot of page 1; the count and the page have to
    // change together.
    int GetFunctionVarCount(int n) override { return n == 0 ? 1 : -1; }
    const IDebugFileObjType* GetFunctionVarType(int n, int i) override
    {
        return n == 0 && i == 0 ? &kInt : nullptr;
    }
    const char* GetFunctionVarName(int n, int i) override { return n == 0 && i == 0 ? "step" : nullptr; }
    int GetGlobalCount() override { return 4; }
    const IDebugFileObjType* GetGlobalType(int i) override
    {
        const IDebugFileObjType* types[] = {&kInt, &kFloat, &kString, &kBool};
        return i >= 0 && i < 4 ? types[i] : nullptr;
    }
    const char* GetGlobalName(int i) override
    {
        const char* names[] = {"count", "rate", "name", "flag"};
        return i >= 0 && i < 4 ? names[i] : nullptr;
    }
    // The two members correspond to the two slots of page 4.
    int GetMemberCount(int n) override { return n == 0 ? 2 : 0; }
    const IDebugFileObjType* GetMemberType(int n, int i) override
    {
        return n == 0 && (i == 0 || i == 1) ? &kInt : nullptr;
    }
    const char* GetMemberName(int n, int i) override
    {
        return n == 0 && i == 0 ? "x" : (n == 0 && i == 1 ? "y" : nullptr);
    }

private:
    // Slots are four bytes each, so four globals make a page of 16 bytes.
    void Add(int kind, const std::vector<std::int32_t>& slots, int refs)
    {
        common::CInterfacePtr<IMemory> memory(
            new common::CIMemory(slots.data(), static_cast<std::int32_t>(slots.size() * 4)));
        m_pages.push_back({kind, memory, refs});
    }
    // The sign is tested before the cast, as a negative number would turn into a huge index. Index
    // does no check of its own and is used only after this one.
    bool Valid(int p) const { return p >= 0 && static_cast<std::size_t>(p) < m_pages.size(); }
    static std::size_t Index(int p) { return static_cast<std::size_t>(p); }

    std::vector<SPage> m_pages;
};

// Machine and model are new for each frame, so a value set by one frame cannot affect the next.
// The message number is not looked at: every frame runs through all the builders with its own
// page, slot and block.
void Handle(const platform::DebugFrame& frame)
{
    CFakeMachine machine;
    dpanalysis::CModel model(nullptr);
    // One object serves as both the page heap and the program file. It is declared before the
    // model and so is destroyed after it.
    model.Attach(nullptr, &machine, &machine);
    model.RebuildFrames();
    // The cast brings back negative numbers: 0xFFFFFFFE becomes -2, one of the special page values
    // that the seeds use.
    const auto page = static_cast<std::int32_t>(frame.wParam);
    dpanalysis::Payload payload;
    int resolved = -1;
    bool agree = false;
    // The new value goes in first, so the views built below read the changed heap.
    dpanalysis::ApplySetValue(model, frame.block);
    dpanalysis::BuildFrameVariables(model, page, payload);
    dpanalysis::BuildPageVariables(model, page, frame.lParam, payload);
    dpanalysis::BuildPageImage(model, page, frame.lParam, resolved, payload);
    dpanalysis::BuildPageTable(model, payload);
    dpanalysis::BuildReferenceCheck(model, agree, payload);
    dpanalysis::BuildReferences(model, page, payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    // at never passes size, so the subtraction cannot wrap.
    while (size - at >= 4) {
        // The size is stored lowest byte first: 16, 0, 0, 0 means 16.
        const std::uint32_t frameSize = static_cast<std::uint32_t>(data[at]) |
                                        (static_cast<std::uint32_t>(data[at + 1]) << 8) |
                                        (static_cast<std::uint32_t>(data[at + 2]) << 16) |
                                        (static_cast<std::uint32_t>(data[at + 3]) << 24);
        at += 4;
        // The size is compared with the bytes left instead of being added to at, which leaves no
        // sum to overflow. With 10 bytes in the stream, a first size of 6 fits exactly and 7 ends
        // the loop, because the start of the next frame is then unknown.
        if (frameSize > platform::kMaxDebugFrameSize || frameSize > size - at) {
            break;
        }
        platform::DebugFrame frame;
        std::string reason;
        // A frame with a good size but bad fields is only skipped; its end is known, so reading
        // goes on with the next one.
        if (platform::DecodeDebugFrame(data + at, frameSize, frame, reason)) {
            Handle(frame);
        }
        at += frameSize;
    }
    return 0;
}
