/*
 * Sorts an array page in place by its element type, either stably by insertion order or with the
 * partitioning quicksort. For supported keys the slots are copied out, sorted as plain words and
 * written back in one step, so the page stays unchanged until the end. Unsupported types, and
 * floats holding NaN in the insertion sort, instead exchange elements in the page itself, checking
 * before each exchange that both are still there.
 */
#include "vmlib/builtin/array_sort.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace vmlib::arraylib {

// Enums share the signed integer ordering. A code outside these five gives None, which makes
// CByType show its message and sends both sorts to their element-by-element path.
EKey KeyOf(int code)
{
    switch (code) {
        case typecode::kInt:
        case typecode::kEnum:
            return EKey::Int;
        case typecode::kBool:
            return EKey::Bool;
        case typecode::kFloat:
            return EKey::Float;
        case typecode::kString:
            return EKey::Text;
        default:
            return EKey::None;
    }
}

namespace {

// NaN compares false with everything, so it breaks the strict weak ordering that std::stable_sort
// requires.
bool HasNaN(const std::vector<std::int32_t>& words)
{
    return std::any_of(words.begin(), words.end(), [](std::int32_t w) { return std::isnan(FloatOfWord(w)); });
}

// The page's slots of a one-slot element type, read out and written back after a
// sort that works on them directly (no program runs meanwhile).
std::vector<std::int32_t> SlotsOf(CArrayPage& a)
{
    const int n = a.GetCount();
    const std::int32_t* first = a.GetElementPointer(0);
    return first != nullptr ? std::vector<std::int32_t>(first, first + n) : std::vector<std::int32_t>();
}

void PutSlots(CArrayPage& a, const std::vector<std::int32_t>& words)
{
    std::int32_t* first = a.GetElementPointer(0);
    // The count must match, or the copy could run past the page's slots or leave some of them
    // stale.
    if (first != nullptr && static_cast<int>(words.size()) == a.GetCount()) {
        std::copy(words.begin(), words.end(), first);
    }
}

// The views own no characters, so the string pages must stay in place until the sort is done. A
// word with no string page reads as empty text and sorts first.
std::vector<std::string_view> TextsOf(const std::vector<std::int32_t>& pages)
{
    std::vector<std::string_view> texts;
    texts.reserve(pages.size());
    for (std::int32_t page : pages) {
        ryn3vm::CStringPage* text = Table() != nullptr ? Table()->GetStringPage(page) : nullptr;
        texts.emplace_back(text != nullptr ? text->GetText() : "");
    }
    return texts;
}

// Sorts keyed words stably and carries the page words along.
template <class Key>
void StableByKey(std::vector<std::int32_t>& words, const std::vector<Key>& keys, bool descending)
{
    // Positions are sorted rather than words, because keys are looked up by original position and
    // must not move.
    std::vector<int> order(words.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        order[k] = static_cast<int>(k);
    }
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return keys[x] < keys[y]; });
    // Reversing also reverses equal elements, as the reversed insertion test does: keys 2, 1, 2
    // give positions 1, 0, 2, then 2, 0, 1.
    if (descending) {
        std::reverse(order.begin(), order.end());
    }
    std::vector<std::int32_t> sorted(words.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        sorted[k] = words[static_cast<std::size_t>(order[k])];
    }
    words.swap(sorted);
}

}  // namespace

void InsertionSortByType(CArrayPage& a, bool descending)
{
    const int n = a.GetCount();
    if (n < 2) {
        return;
    }
    // Made after the size check, so an unsupported array of fewer than two elements shows no
    // message here; QuickSortByType makes its test first and does show it.
    CByType test(a, kCannotSort);
    std::vector<std::int32_t> words = test.Key() != EKey::None ? SlotsOf(a) : std::vector<std::int32_t>();
    switch (test.Key()) {
        case EKey::Int:
        case EKey::Bool:
            std::stable_sort(words.begin(), words.end());
            if (descending) {
                std::reverse(words.begin(), words.end());
            }
            PutSlots(a, words);
            return;
        case EKey::Float:
            if (!HasNaN(words)) {
                std::vector<float> keys(words.size());
                std::transform(words.begin(), words.end(), keys.begin(), FloatOfWord);
                StableByKey(words, keys, descending);
                PutSlots(a, words);
                return;
            }
            // With NaN present the result depends on the exact steps: ascending 2, NaN, 1 stays as
            // it is, since neither neighbouring test holds.
            break;
        case EKey::Text:
            StableByKey(words, TextsOf(words), descending);
            PutSlots(a, words);
            return;
        case EKey::None:
            break;
    }
    // Set when an element has gone; InsertionSort polls it and ends before another exchange.
    bool stopped = false;
    InsertionSort(
        n, [&](int i, int j) { return descending ? !test.Before(i, j) : test.Before(i, j); },
        [&](int i, int j) {
            if (!Live(a, i) || !Live(a, j)) {
                stopped = true;
                return;
            }
            a.Swap(i, j);
        },
        [&] { return stopped; });
}

void QuickSortByType(CArrayPage& a)
{
    CByType test(a, kCannotSort);
    const int n = a.GetCount();
    if (n < 2) {
        return;
    }
    std::vector<std::int32_t> words = test.Key() != EKey::None ? SlotsOf(a) : std::vector<std::int32_t>();
    // The keyed sorts work on private copies, so nothing can interrupt them.
    const auto never = [] { return false; };
    const auto exchange = [&](int i, int j) {
        std::swap(words[static_cast<std::size_t>(i)], words[static_cast<std::size_t>(j)]);
    };
    switch (test.Key()) {
        case EKey::Int:
        case EKey::Bool:
            // Equal ints cannot be told apart, so any sort gives the arrangement.
            std::sort(words.begin(), words.end());
            PutSlots(a, words);
            return;
        // Floats that compare equal can still differ as words, such as 0.0 and -0.0, so the
        // quicksort's own steps must decide their arrangement.
        case EKey::Float: {
            QuickSort(
                n,
                [&](int i, int j) {
                    return FloatOfWord(words[static_cast<std::size_t>(i)]) <
                           FloatOfWord(words[static_cast<std::size_t>(j)]);
                },
                exchange, never);
            PutSlots(a, words);
            return;
        }
        case EKey::Text: {
            std::vector<std::string_view> texts = TextsOf(words);
            QuickSort(
                n,
                [&](int i, int j) {
                    return texts[static_cast<std::size_t>(i)] < texts[static_cast<std::size_t>(j)];
                },
                [&](int i, int j) {
                    // Words and texts move together, since the test reads texts by current
                    // position.
                    exchange(i, j);
                    std::swap(texts[static_cast<std::size_t>(i)], texts[static_cast<std::size_t>(j)]);
                },
                never);
            PutSlots(a, words);
            return;
        }
        // The exchanges still rearrange the array: a, b, c, d ends as c, d, a, b.
        case EKey::None:
            break;
    }
    // A test that is never true still exchanges the outer pairs of every part.
    QuickSort(
        n, [](int, int) { return false; },
        [&](int i, int j) {
            if (Live(a, i) && Live(a, j)) {
                a.Swap(i, j);
            }
        },
        never);
}

}  // namespace vmlib::arraylib
