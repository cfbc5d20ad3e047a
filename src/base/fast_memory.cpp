// The process-heap blocks of the bytecode machine.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "base/memory.h"

namespace memory {

namespace {

// The most bytes an int32_t size can express. Sums are formed in int64_t and compared with this
// before they are narrowed.
constexpr int64_t kMaxBytes = std::numeric_limits<int32_t>::max();
// Room added past the written end, so a stream written field by field grows rarely.
constexpr int64_t kWriteAtGrowth = 262144;

}  // namespace

CFastIntVector::~CFastIntVector()
{
    std::free(data_);
}

// The capacity grows by the required count on top of the old capacity.
bool CFastIntVector::Grow(int32_t required)
{
    // With room for 100 words and 101 required, the new capacity is 201 words, or 804 bytes.
    int64_t capacity = static_cast<int64_t>(capacity_) + required;
    if (capacity * 4 > kMaxBytes) {
        // Near the limit the growth is cut to 536870911 words, and the call fails only if even
        // that is less than required.
        capacity = kMaxBytes / 4;
        if (capacity < required) {
            return false;
        }
    }
    // The result goes into a separate pointer because a failed realloc leaves the old block
    // allocated; data_ must still own it then.
    void* data = std::realloc(data_, static_cast<size_t>(capacity) * 4);
    if (data == nullptr) {
        return false;
    }
    data_ = static_cast<int32_t*>(data);
    capacity_ = static_cast<int32_t>(capacity);
    return true;
}

// Pushes from the last word to the first, so words[0] ends on top: 1, 2, 3 goes in as 3, 2, 1 and
// PopInto hands it back as 1, 2, 3. A failure midway leaves the words pushed so far.
bool CFastIntVector::PushReversed(const int32_t* words, int32_t n)
{
    for (int32_t i = n - 1; i >= 0; --i) {
        if (!PushBack(words[i])) {
            return false;
        }
    }
    return true;
}

bool CFastIntVector::PopInto(int32_t* destination, int32_t n)
{
    // Refused before anything is copied, so a failed pop changes neither the stack nor the
    // destination.
    if (n < 0 || n > size_) {
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        destination[i] = data_[size_ - 1 - i];
    }
    size_ -= n;
    return true;
}

CFastMemory::CFastMemory(CFastMemory&& other) noexcept
{
    *this = std::move(other);
}

CFastMemory& CFastMemory::operator=(CFastMemory&& other) noexcept
{
    // Moving onto itself must do nothing, since Free would release the very block that is to be
    // kept.
    if (&other != this) {
        Free();
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        position_ = other.position_;
        other.data_ = nullptr;
        other.size_ = 0;
        other.capacity_ = 0;
        other.position_ = 0;
    }
    return *this;
}

CFastMemory::~CFastMemory()
{
    Free();
}

void CFastMemory::Free()
{
    std::free(data_);
    // Cleared so that a second Free does nothing and the next realloc starts a new block.
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

bool CFastMemory::ResizeBeyondCapacity(int32_t size)
{
    if (size < 0) {
        return false;
    }
    // Growth adds the size asked for to the old capacity: 100 and 150 give 250. A size equal to
    // the capacity grows too, so 100 and 100 give 200.
    if (size >= capacity_) {
        const int64_t capacity = std::min<int64_t>(static_cast<int64_t>(capacity_) + size, kMaxBytes);
        // Zero only when nothing is held and nothing is asked for; realloc with size 0 has no
        // dependable result.
        if (capacity != 0) {
            void* data = std::realloc(data_, static_cast<size_t>(capacity));
            if (data == nullptr) {
                return false;
            }
            data_ = static_cast<uint8_t*>(data);
            capacity_ = static_cast<int32_t>(capacity);
        }
    }
    size_ = size;
    return true;
}

bool CFastMemory::WriteAt(int32_t offset, const void* bytes, int32_t n)
{
    // Comes before the other tests, so writing nothing succeeds even with a null pointer.
    if (n == 0) {
        return true;
    }
    if (offset < 0 || n < 0 || bytes == nullptr) {
        return false;
    }
    const int64_t last = static_cast<int64_t>(offset) + n;
    if (last > size_) {
        // The usual growth is measured from the old size; an offset past it needs more.
        int64_t size = static_cast<int64_t>(size_) + n + kWriteAtGrowth;
        // With 10 bytes held, 4 bytes at offset 300000 would get 262158, short of the 300004
        // needed, so the size becomes 562148. The size thus includes room not yet written, and a
        // gap before the offset is not filled.
        if (size < last) {
            size = last + kWriteAtGrowth;
        }
        size = std::min(size, kMaxBytes);
        if (size < last || !Resize(static_cast<int32_t>(size))) {
            return false;
        }
    }
    std::memmove(data_ + offset, bytes, static_cast<size_t>(n));
    return true;
}

bool CFastMemory::WriteBytes(const void* bytes, int32_t n)
{
    if (static_cast<int64_t>(position_) + n > kMaxBytes || !WriteAt(position_, bytes, n)) {
        return false;
    }
    // Moves only after a successful write, so a failed one leaves the position where it was.
    position_ += n;
    return true;
}

bool CFastMemory::WriteInt(int32_t value)
{
    // Stored lowest byte first whatever the host's order: 0x12345678 becomes 78 56 34 12, which
    // ReadInt puts together again.
    const auto u = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                              static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
    return WriteBytes(bytes, 4);
}

bool CFastMemory::ReadBytes(void* destination, int32_t n)
{
    if (n == 0) {
        return true;
    }
    if (n < 0 || destination == nullptr || static_cast<int64_t>(position_) + n > size_) {
        return false;
    }
    std::memcpy(destination, data_ + position_, static_cast<size_t>(n));
    position_ += n;
    return true;
}

bool CFastMemory::ReadInt(int32_t& value)
{
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4)) {
        return false;
    }
    value =
        static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                             static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool CFastMemory::ReadString(std::string& text)
{
    if (position_ < 0 || position_ >= size_) {
        return false;
    }
    const uint8_t* start = data_ + position_;
    // The search stops at the end of the data. Without a terminator, text and position stay
    // unchanged; with "abc" at position 10, the next read starts at 14.
    const void* nul = std::memchr(start, 0, static_cast<size_t>(size_ - position_));
    if (nul == nullptr) {
        return false;
    }
    const auto length = static_cast<const uint8_t*>(nul) - start;
    text.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(length));
    position_ += static_cast<int32_t>(length) + 1;
    return true;
}

bool CFastMemory::Seek(int32_t position)
{
    // The end itself is refused, so an empty block cannot even be set to 0.
    if (position < 0 || position >= size_) {
        return false;
    }
    position_ = position;
    return true;
}

bool CFastMemory::Assign(const void* bytes, int32_t n)
{
    // Empties the content but keeps the block and its capacity for reuse.
    if (n <= 0) {
        size_ = 0;
        position_ = 0;
        return true;
    }
    if (bytes == nullptr || !Resize(n)) {
        return false;
    }
    std::memmove(data_, bytes, static_cast<size_t>(n));
    position_ = 0;
    return true;
}

}  // namespace memory
