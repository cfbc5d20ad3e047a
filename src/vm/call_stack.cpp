/*
 * Saves, restores and derives the machine's fixed stacks. Write puts out a count and then the
 * entries, and Read takes them back. The three frame views are built afresh as copies, so changing
 * one leaves the frames alone.
 */
#include "vm/call_stack.h"

#include "base/memory.h"

namespace ryn3vm {

bool CCallStack::Write(memory::CFastMemory& stream) const
{
    if (!stream.WriteInt(m_size)) {
        return false;
    }
    for (int i = 0; i < m_size; ++i) {
        if (!stream.WriteInt(m_entries[i])) {
            return false;
        }
    }
    return true;
}

bool CCallStack::Read(memory::CFastMemory& stream)
{
    const std::int32_t start = stream.GetPosition();
    std::int32_t count = 0;
    if (!stream.ReadInt(count) || count < 0 || count > kCapacity) {
        stream.Seek(start);
        return false;
    }
    // Collected aside, so a stream that ends at entry 5 of 8 leaves m_entries and m_size
    // untouched.
    std::array<std::int32_t, kCapacity> entries{};
    for (std::int32_t i = 0; i < count; ++i) {
        if (!stream.ReadInt(entries[i])) {
            stream.Seek(start);
            return false;
        }
    }
    m_entries = entries;
    m_size = count;
    return true;
}

CCallStack CFrameStack::LocalPages() const
{
    CCallStack stack;
    for (int i = 0; i < m_size; ++i) {
        stack.Push(m_frames[i].localPage);
    }
    return stack;
}

CCallStack CFrameStack::CallKinds() const
{
    CCallStack stack;
    for (int i = 0; i < m_size; ++i) {
        // With 3 records this gives 2 kinds while the bottom has none and 3 once it has one, so an
        // index names different records in the two cases.
        if (i > 0 || m_frames[i].kind != CallFrame::kNoKind) {
            stack.Push(m_frames[i].kind);
        }
    }
    return stack;
}

CCallStack CFrameStack::ReturnOffsets() const
{
    CCallStack stack;
    for (int i = 1; i < m_size; ++i) {
        stack.Push(m_frames[i].returnOffset);
    }
    return stack;
}

void CCallStack::Reset()
{
    m_entries.fill(0);
    m_size = 0;
}

}  // namespace ryn3vm
