// The machine's fixed call stacks: the stack of call frames, and stacks of 256 32-bit
// entries and a top (the struct pages of running methods, and the separate views of
// the frames that the resume save and the debugger read), inside the machine object
// so that a call allocates nothing.
#pragma once

#include <array>
#include <cstdint>

namespace memory {
class CFastMemory;
}

namespace ryn3vm {

class CFuncPage;

class CCallStack {
public:
    static constexpr int kCapacity = 256;

    int GetSize() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }
    bool IsFull() const { return m_size == kCapacity; }
    // The caller checks IsFull and IsEmpty first.
    void Push(std::int32_t value) { m_entries[m_size++] = value; }
    std::int32_t Pop() { return m_entries[--m_size]; }
    std::int32_t Top() const { return m_entries[m_size - 1]; }
    // Entry i counted from the bottom.
    std::int32_t At(int i) const { return m_entries[i]; }

    // A count, then the entries, little-endian, at the stream's write position.
    bool Write(memory::CFastMemory& stream) const;
    // The same at the read position; a short stream or a count above the capacity
    // fails and leaves the stack as it was.
    bool Read(memory::CFastMemory& stream);
    // Zeroes every entry and empties the stack.
    void Reset();
    void CopyFrom(const CCallStack& other) { *this = other; }

private:
    std::array<std::int32_t, kCapacity> m_entries{};
    int m_size = 0;
};

// One entered function, as the machine keeps it: the function's page, the value-stack
// size its caller may pop down to, how it was entered and where its return goes. The
// bottom record stands for no function (page -1); its kind is kBottom once the globals
// exist, and kNoKind before.
struct CallFrame {
    static constexpr std::int16_t kNoKind = -1;

    std::int32_t localPage = -1;
    // The caller's frame base, given back on return.
    std::int32_t frameBase = 1;
    std::int32_t returnOffset = 0;
    std::int16_t kind = kNoKind;
    // The fast call made the page of a function none of whose variables holds
    // anything a return must release.
    std::uint8_t plainRelease = 0;
    // A leaf call of the fast path (see CTesselVM::RunFast): the function runs without
    // a page, its variables in the value stack from the frame base on. Of the record
    // only `frameBase`, the return offset, kept inverted (~offset), and `leafFunction`,
    // the function's number, are set; the caller's page is still the machine's running
    // page. Only ever the top record, and only inside the fast path, which makes the
    // page and turns the record into an ordinary one before anything else can see it;
    // a record is a leaf's only while it is, so the calls that push the others need
    // not clear it.
    std::uint8_t leaf = 0;
    // The record's page object and its slot count as the fast call made them, so that a
    // return finds its caller's page without the table. A page still waiting for its
    // number cannot go; once it has one, `pageGuard` is the table's count of function
    // pages gone (CPageTable::GetFuncPageDeletions) when it got it, and the page is good
    // while the count stays. Null when the record was pushed otherwise.
    CFuncPage* page = nullptr;
    std::uint32_t slotCount = 0;
    union {
        std::uint32_t pageGuard = 0;
        std::uint32_t leafFunction;
    };
};

// The machine's fixed stack of call frames: 256 records, the bottom one included,
// inside the machine object so that a call allocates nothing. It is never empty.
class CFrameStack {
public:
    static constexpr int kCapacity = CCallStack::kCapacity;

    CFrameStack() { Reset(); }

    int GetSize() const { return m_size; }
    bool IsFull() const { return m_size == kCapacity; }
    // The caller checks IsFull first.
    CallFrame& Push()
    {
        CallFrame& frame = m_frames[m_size++];
        frame = CallFrame();
        return frame;
    }
    CallFrame& PushUninitialised() { return m_frames[m_size++]; }
    // Never the bottom record: the caller checks GetSize() > 1.
    void Pop() { --m_size; }
    CallFrame& Top() { return m_frames[m_size - 1]; }
    const CallFrame& Top() const { return m_frames[m_size - 1]; }
    // Record i counted from the bottom.
    const CallFrame& At(int i) const { return m_frames[i]; }
    CallFrame& At(int i) { return m_frames[i]; }
    CallFrame& Bottom() { return m_frames[0]; }
    // Only the bottom record, of no kind.
    void Reset()
    {
        m_frames[0] = CallFrame();
        m_size = 1;
        m_unnumbered = 0;
    }
    // How many records on top the machine's fast path runs before their pages have
    // their numbers (see CTesselVM::RunFast); none outside it. Kept here rather than
    // in a register of the instruction loop, which reads it only on calls, returns
    // and steps that take pages.
    int& Unnumbered() { return m_unnumbered; }

    // The separate stacks the resume save and the debugger read: every record's page;
    // every record's kind (the bottom's only once it has one); the return offset of
    // every record above the bottom.
    CCallStack LocalPages() const;
    CCallStack CallKinds() const;
    CCallStack ReturnOffsets() const;

private:
    std::array<CallFrame, kCapacity> m_frames{};
    int m_size = 1;
    int m_unnumbered = 0;
};

}  // namespace ryn3vm
