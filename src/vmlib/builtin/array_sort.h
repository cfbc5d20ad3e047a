// How the "Array" library tests and orders elements: by element type (CByType)
// or by a method of the program (CMethodTest); the scans, bounds and binary
// search over a test, and the insertion sort and quicksort, by type or by method.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/string_util.h"
#include "base/user_notice.h"
#include "vmlib/builtin/array_elements.h"

namespace vmlib::arraylib {

enum class EKey { Int, Bool, Float, Text, None };

EKey KeyOf(int code);

// Made once per call from argument 0's element type; an unsupported type shows
// its message when made and then answers never, or 0.
class CByType {
public:
    CByType(CArrayPage& a, const char* unsupported) : a_(a), key_(KeyOf(a.GetElementType()))
    {
        if (key_ == EKey::None) {
            usernotice::Error(common::Format(unsupported, a.GetElementType()));
        }
    }

    EKey Key() const { return key_; }

    void SetValue(const ScriptArgument& value)
    {
        switch (key_) {
            case EKey::Int:
                intValue_ = value.GetInt();
                break;
            case EKey::Bool:
                intValue_ = value.GetInt();
                boolValue_ = value.GetBool();
                break;
            case EKey::Float:
                floatValue_ = value.GetFloat();
                break;
            case EKey::Text:
                textValue_ = value.GetString();
                break;
            case EKey::None:
                break;
        }
    }

    bool Before(int i, int j)
    {
        switch (key_) {
            case EKey::Int:
            case EKey::Bool:
                return ReadInt(a_, i) < ReadInt(a_, j);
            case EKey::Float:
                return ReadFloat(a_, i) < ReadFloat(a_, j);
            case EKey::Text:
                return ReadText(a_, i) < ReadText(a_, j);
            case EKey::None:
                break;
        }
        return false;
    }

    bool EqualsValue(int i)
    {
        switch (key_) {
            case EKey::Int:
                return ReadInt(a_, i) == intValue_;
            case EKey::Bool:
                return (ReadInt(a_, i) != 0) == boolValue_;
            case EKey::Float:
                return ReadFloat(a_, i) == floatValue_;
            case EKey::Text:
                return ReadText(a_, i) == textValue_;
            case EKey::None:
                break;
        }
        return false;
    }

    int ThreeWay(int i)
    {
        switch (key_) {
            case EKey::Int:
            case EKey::Bool: {
                const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadInt(a_, i)) -
                                                                  static_cast<std::uint32_t>(intValue_));
                return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
            }
            case EKey::Float: {
                const float element = ReadFloat(a_, i);
                return element < floatValue_ ? -1 : (element > floatValue_ ? 1 : 0);
            }
            case EKey::Text: {
                const int order = ReadText(a_, i).compare(textValue_);
                return order < 0 ? -1 : (order > 0 ? 1 : 0);
            }
            case EKey::None:
                break;
        }
        return 0;
    }

    // Element i of this array against element j of another.
    bool EqualsElement(int i, CArrayPage& other, int j)
    {
        switch (key_) {
            case EKey::Int:
                return ReadInt(a_, i) == ReadInt(other, j);
            case EKey::Bool:
                return (ReadInt(a_, i) != 0) == (ReadInt(other, j) != 0);
            case EKey::Float:
                return ReadFloat(a_, i) == ReadFloat(other, j);
            case EKey::Text:
                return ReadText(a_, i) == ReadText(other, j);
            case EKey::None:
                break;
        }
        return false;
    }

private:
    CArrayPage& a_;
    EKey key_;
    std::int32_t intValue_ = 0;
    bool boolValue_ = false;
    float floatValue_ = 0.0f;
    std::string textValue_;
};

// Calls the program's method with elements of arrays; an element that is gone
// (the method changed the array) stops the test and answers false or 0.
class CMethodTest {
public:
    explicit CMethodTest(const ScriptArgument* method) : method_(method) {}

    bool Stopped() const { return stopped_; }
    void Stop() { stopped_ = true; }

    // The argument list is kept between calls so a sort allocates it once; its
    // values are destroyed after every call.
    ScriptArgument Call(std::initializer_list<std::pair<CArrayPage*, int>> elements)
    {
        arguments_.clear();
        for (const auto& [array, i] : elements) {
            if (stopped_ || !Live(*array, i)) {
                stopped_ = true;
                arguments_.clear();
                return ScriptArgument();
            }
            arguments_.push_back(ElementValue(*array, i, true));
        }
        ScriptArgument result = method_ != nullptr ? method_->InvokeMethod(arguments_) : ScriptArgument();
        arguments_.clear();
        return result;
    }

    bool Accepts(CArrayPage& a, int i) { return Call({{&a, i}}).GetBool(); }
    bool Before(CArrayPage& a, int i, int j) { return Call({{&a, i}, {&a, j}}).GetBool(); }
    int ThreeWay(CArrayPage& a, int i) { return Call({{&a, i}}).GetInt(); }
    bool Pair(CArrayPage& a, CArrayPage& b, int i) { return Call({{&a, i}, {&b, i}}).GetBool(); }

private:
    const ScriptArgument* method_;
    bool stopped_ = false;
    std::vector<ScriptValue> arguments_;
};

// The size is read once; an index past the current size ends the scan.
template <class Test>
int FindFirst(CArrayPage& a, std::int64_t start, std::int64_t end, Test&& test)
{
    const std::int64_t size = a.GetCount();
    for (std::int64_t i = std::max<std::int64_t>(start, 0); i < std::min(end, size); ++i) {
        if (!Live(a, static_cast<int>(i))) {
            return -1;
        }
        if (test(static_cast<int>(i))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

template <class Test>
int FindLast(CArrayPage& a, std::int64_t low, std::int64_t from, Test&& test)
{
    const std::int64_t size = a.GetCount();
    for (std::int64_t i = from >= size ? size - 1 : from; i >= std::max<std::int64_t>(low, 0); --i) {
        if (!Live(a, static_cast<int>(i))) {
            return -1;
        }
        if (test(static_cast<int>(i))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

constexpr std::int64_t kWhole = INT64_MAX;

template <class ThreeWay>
int LowerBound(int size, ThreeWay&& compare)
{
    int lo = 0;
    int hi = size;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (compare(mid) < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

template <class ThreeWay>
int UpperBound(int size, ThreeWay&& compare)
{
    int lo = 0;
    int hi = size;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (compare(mid) > 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

template <class ThreeWay>
int BinarySearch(int size, ThreeWay&& compare)
{
    int lo = 0;
    int hi = size;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int order = compare(mid);
        if (order == 0) {
            return mid;
        }
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return -1;
}

template <class Before, class Swap, class Stopped>
void InsertionSort(int n, Before&& before, Swap&& swap, Stopped&& stopped)
{
    for (int i = 1; i < n; ++i) {
        for (int j = i; j >= 1 && before(j, j - 1); --j) {
            if (stopped()) {
                return;
            }
            swap(j - 1, j);
        }
        if (stopped()) {
            return;
        }
    }
}

// The partitioning quicksort, lower part first. With a strict ordering a scan
// always stops at the pivot, so one that would pass hi-1 or lo proves the test
// is none (it holds for equal elements, or changes its answers): the sort ends
// there, inside the array, rather than run off it or take quadratic calls. A
// strict ordering gets the documented arrangement and calls. Pending upper parts
// wait on a list instead of the stack.
template <class Before, class Swap, class Stopped>
void QuickSort(int size, Before&& before, Swap&& swap, Stopped&& stopped)
{
    std::vector<std::pair<int, int>> pending;
    pending.emplace_back(0, size);
    while (!pending.empty()) {
        auto [lo, hi] = pending.back();
        pending.pop_back();
        while (hi - lo > 1) {
            int i = lo;
            int j = hi - 1;
            int p = lo + (hi - lo) / 2;
            for (;;) {
                while (before(i, p)) {
                    if (i == hi - 1) {
                        return;
                    }
                    ++i;
                }
                while (before(p, j)) {
                    if (j == lo) {
                        return;
                    }
                    --j;
                }
                if (stopped()) {
                    return;
                }
                if (i >= j) {
                    break;
                }
                swap(i, j);
                if (p == i) {
                    p = j;
                } else if (p == j) {
                    p = i;
                }
                ++i;
                --j;
                if (i > j) {
                    break;
                }
            }
            // Only a test that is no strict ordering leaves element lo where it
            // was with nothing to its left; step past it so every round shrinks.
            if (i <= lo) {
                i = lo + 1;
            }
            pending.emplace_back(i, hi);
            hi = i;
        }
    }
}

// The insertion sorts by type: on the slots directly wherever the ordering is a
// strict weak ordering, which gives the same arrangement; floats holding NaN and
// unsupported types take the steps as written. `descending` is function 32,
// whose reversed test leaves equal elements in the reverse of their order.
void InsertionSortByType(CArrayPage& a, bool descending);

void QuickSortByType(CArrayPage& a);

template <class Sort>
void SortByMethod(CArrayPage& a, const ScriptArgument* method, Sort&& sort)
{
    CMethodTest test(method);
    sort(
        a.GetCount(), [&](int i, int j) { return test.Before(a, i, j); },
        [&](int i, int j) {
            if (!Live(a, i) || !Live(a, j)) {
                test.Stop();
                return;
            }
            a.Swap(i, j);
        },
        [&] { return test.Stopped(); });
}

}  // namespace vmlib::arraylib
