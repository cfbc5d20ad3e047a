// Byte blocks passed between components, and the process-heap blocks of the bytecode machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/interface.h"

// A growable byte block shared by reference count.
class IMemory : public IInterface {
public:
    // False for a negative size; otherwise that many zero bytes.
    virtual bool ClearAndResize(int32_t size) = 0;
    // False for a negative size; otherwise keeps the first bytes and zero-fills the rest.
    virtual bool Resize(int32_t size) = 0;
    // Size 0; the storage stays allocated.
    virtual void Clear() = 0;
    virtual int32_t GetSize() = 0;
    // Null when the size is 0. Valid until the next ClearAndResize or Resize.
    virtual uint8_t* GetData() = 0;

protected:
    ~IMemory() = default;
};

namespace common {

class CIMemory : public SuicideRefCounter<IMemory> {
public:
    CIMemory() = default;
    // Copies size bytes; a null pointer or a size below 1 makes an empty block.
    CIMemory(const void* data, int32_t size);

    bool ClearAndResize(int32_t size) override;
    bool Resize(int32_t size) override;
    void Clear() override;
    int32_t GetSize() override;
    uint8_t* GetData() override;

    // Sizes the block without clearing it, for a caller that overwrites every
    // byte at once (a file read): saves a full pass over large blocks.
    bool ResizeForOverwrite(int32_t size);

private:
    // Leaves new bytes uninitialised; the interface operations clear them explicitly.
    template <class T>
    struct UninitialisedAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = UninitialisedAllocator<U>;
        };
        template <class U>
        void construct(U* p) noexcept
        {
            ::new (static_cast<void*>(p)) U;
        }
    };

    std::vector<uint8_t, UninitialisedAllocator<uint8_t>> bytes_;
};

}  // namespace common

namespace memory {

// 32-bit words on the process heap, grown by the requested amount on top of the
// old capacity. Used as the machine's value stack, so the hot paths stay inline.
class CFastIntVector {
public:
    CFastIntVector() = default;
    CFastIntVector(const CFastIntVector&) = delete;
    CFastIntVector& operator=(const CFastIntVector&) = delete;
    virtual ~CFastIntVector();

    // New elements are not initialised. False (nothing changed) for a negative
    // size or when the heap refuses. Inline: the machine shrinks the stack on
    // every pop.
    bool Resize(int32_t size)
    {
        if (size < 0 || (capacity_ < size && !Grow(size))) {
            return false;
        }
        size_ = size;
        return true;
    }
    // False (nothing stored) when the heap refuses.
    bool PushBack(int32_t value)
    {
        if (size_ >= capacity_ && !Grow(size_ + 1)) {
            return false;
        }
        data_[size_++] = value;
        return true;
    }
    // Pushes words[n-1] down to words[0], so words[0] ends on top. False when the
    // heap refuses; the words pushed so far stay.
    bool PushReversed(const int32_t* words, int32_t n);
    // Moves the top n words into destination[0] (the top) .. destination[n-1].
    // False, moving nothing, when fewer than n words are held.
    bool PopInto(int32_t* destination, int32_t n);

    int32_t* GetData() { return data_; }
    const int32_t* GetData() const { return data_; }
    int32_t GetSize() const { return size_; }
    int32_t GetCapacity() const { return capacity_; }

private:
    bool Grow(int32_t required);

    int32_t* data_ = nullptr;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
};

// A byte block on the process heap that doubles as the machine's memory stream:
// integers little-endian, strings with their NUL, and a read/write position.
class CFastMemory {
public:
    CFastMemory() = default;
    CFastMemory(CFastMemory&& other) noexcept;
    CFastMemory& operator=(CFastMemory&& other) noexcept;
    CFastMemory(const CFastMemory&) = delete;
    CFastMemory& operator=(const CFastMemory&) = delete;
    virtual ~CFastMemory();

    // Grows the capacity by the new size when the new size reaches it. False for a
    // negative size or when the heap refuses; the block is then unchanged.
    bool Resize(int32_t size)
    {
        // Inside the capacity nothing moves: the machine resizes recycled pages on every call.
        if (size >= 0 && size < capacity_) {
            size_ = size;
            return true;
        }
        return ResizeBeyondCapacity(size);
    }

    uint8_t* GetData() { return data_; }
    const uint8_t* GetData() const { return data_; }
    int32_t GetSize() const { return size_; }
    int32_t GetCapacity() const { return capacity_; }
    int32_t GetPosition() const { return position_; }

    // Stream operations: each answers false, and moves nothing, when it cannot complete.
    // Writes n bytes at an offset, growing the size to old size + n + 256 KiB (or
    // further when the offset lies beyond that) when they pass the end. The
    // position stays.
    bool WriteAt(int32_t offset, const void* bytes, int32_t n);
    bool WriteBytes(const void* bytes, int32_t n);
    bool WriteInt(int32_t value);
    bool ReadBytes(void* destination, int32_t n);
    bool ReadInt(int32_t& value);
    bool ReadString(std::string& text);
    // 0 <= position < size.
    bool Seek(int32_t position);
    // Replaces the contents with n bytes (none for n <= 0); position 0.
    bool Assign(const void* bytes, int32_t n);

private:
    bool ResizeBeyondCapacity(int32_t size);
    void Free();

    uint8_t* data_ = nullptr;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    int32_t position_ = 0;
};

// The process's resident memory in whole MiB; 0 when it cannot be read.
int32_t GetWorkingSetMB();

}  // namespace memory

// Processor features that select the vector path of the pixel operations.
bool IsSSESupported();
bool IsSSE2Supported();
