// One of the machine's fixed call stacks: 256 32-bit entries and a top, inside the
// machine object so that a call allocates nothing.
#pragma once

#include <array>
#include <cstdint>

namespace memory {
class CFastMemory;
}

namespace ryn3vm {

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

}  // namespace ryn3vm
