// Root of every engine interface, its reference-counting bases and the interface ID.
#pragma once

#include <atomic>
#include <cstdint>

// Slots 0 and 1 of every counted interface. Objects are never deleted through
// this type (they delete themselves), hence the protected non-virtual destructor.
class IInterface {
public:
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

protected:
    ~IInterface() = default;
};

namespace common {

// A 128-bit GUID, written {data1-data2-data3-data4[0..1]-data4[2..7]}.
struct InterfaceId {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

constexpr bool operator==(const InterfaceId& a, const InterfaceId& b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.data4[i] != b.data4[i]) {
            return false;
        }
    }
    return true;
}

namespace detail {
// Base for objects that are counted without being an interface.
class EmptyClass {};
}  // namespace detail

// Keeps the count and reports every Release to OnCountChanged with the value
// its own atomic operation produced (a second read could see another thread's change).
// An object that only cares about zero says so when it is made: once a release
// that is not the last has dropped the count, another thread's last release may
// already have deleted the object, so that release must not touch it again (not
// even to look up OnCountChanged). Objects told of every count stay on one thread
// or are kept alive by whoever hears the counts.
template <class I>
class NotifyRefCounter : public I {
public:
    NotifyRefCounter() = default;
    explicit NotifyRefCounter(bool reportEveryCount) : reportEveryCount_(reportEveryCount) {}
    NotifyRefCounter(const NotifyRefCounter&) = delete;
    NotifyRefCounter& operator=(const NotifyRefCounter&) = delete;

    int32_t AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    int32_t Release() override
    {
        const bool reportEveryCount = reportEveryCount_;
        const int32_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0 || reportEveryCount) {
            OnCountChanged(count);
        }
        return count;
    }

    virtual void OnCountChanged(int32_t count) = 0;
    virtual ~NotifyRefCounter() = default;

private:
    std::atomic<int32_t> count_{1};
    const bool reportEveryCount_ = true;
};

template <>
class NotifyRefCounter<detail::EmptyClass> : public detail::EmptyClass {
public:
    NotifyRefCounter() = default;
    explicit NotifyRefCounter(bool reportEveryCount) : reportEveryCount_(reportEveryCount) {}
    NotifyRefCounter(const NotifyRefCounter&) = delete;
    NotifyRefCounter& operator=(const NotifyRefCounter&) = delete;

    int32_t AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    int32_t Release()
    {
        const bool reportEveryCount = reportEveryCount_;
        const int32_t count = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0 || reportEveryCount) {
            OnCountChanged(count);
        }
        return count;
    }

    virtual void OnCountChanged(int32_t count) = 0;
    virtual ~NotifyRefCounter() = default;

private:
    std::atomic<int32_t> count_{1};
    const bool reportEveryCount_ = true;
};

// The base of every component class: the object deletes itself when its last
// reference goes, on the thread that released it.
template <class I>
class SuicideRefCounter : public NotifyRefCounter<I> {
public:
    SuicideRefCounter() : NotifyRefCounter<I>(false) {}

    void OnCountChanged(int32_t count) override
    {
        if (count == 0) {
            delete this;
        }
    }
};

}  // namespace common
