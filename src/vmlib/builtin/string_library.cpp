/*
 * Carries out the string functions that scripts call. StringDispatch passes a function number and
 * the call's arguments to the table, and the chosen handler reads the receiver from argument 0,
 * leaves the text work to shared helpers and returns a script value. Functions that change the
 * string edit a copy of its text and store it back through SetText, while searches and tests read
 * the receiver in place through views. This code itself keeps only constant tables between calls.
 */
#include "vmlib/builtin/string_library.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "base/string_util.h"
#include "base/user_notice.h"
#include "vm/library_table.h"
#include "vm/page_interfaces.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"
#include "vm/type_codes.h"
#include "vmlib/builtin/string_regex.h"
#include "vmlib/builtin/string_text.h"

namespace vmlib {

namespace stringlibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// Copies the receiver's text for the functions that edit it or hand it on. A missing receiver or a
// null text counts as an empty string, so no handler has to test for either.
std::string Text(const CCallFrame& call)
{
    IString* self = call.RefString(0);
    const char* text = self != nullptr ? self->GetText() : nullptr;
    return text != nullptr ? text : std::string();
}

// The receiver's text where it lies, for the functions that only read it.
std::string_view View(const CCallFrame& call)
{
    IString* self = call.RefString(0);
    const char* text = self != nullptr ? self->GetText() : nullptr;
    // A string_view may not be built from a null pointer, hence the test. The view holds only
    // while the page keeps its text, so it must not be used after a store to the receiver.
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// A string argument's text where its page holds it, else its text as converted
// into `storage`; for the functions that only read it.
std::string_view ArgumentView(const CCallFrame& call, std::size_t i, std::string& storage)
{
    const ryn3vm::ScriptArgument* argument = call.At(i);
    if (argument != nullptr && argument->GetType() == ryn3vm::typecode::kString) {
        if (IString* page = argument->GetStringPage()) {
            if (const char* text = page->GetText()) {
                return text;
            }
        }
    }
    // An argument of another type, or one without a page or text, is converted. The view then
    // points into storage, so the caller must keep storage alive as long as the view.
    storage = call.String(i);
    return storage;
}

// The string page a string argument names (for argument 0 a `ref string` too), where
// the general reads would find the same page without a word to complain of; null
// sends the caller to them.
ryn3vm::CStringPage* PlainStringPage(const CCallFrame& call, std::size_t i, bool orReference)
{
    const ryn3vm::ScriptArgument* argument = call.At(i);
    if (argument == nullptr) {
        return nullptr;
    }
    const int code = argument->GetType();
    // A ref string is accepted only where the caller asks for it, which Find and Contains do for
    // the receiver alone; other types give null and take the general path.
    if (code != ryn3vm::typecode::kString && !(orReference && code == ryn3vm::typecode::kRefString)) {
        return nullptr;
    }
    ryn3vm::CPageTable* table = ryn3vm::GetCurrentPageTable();
    return table != nullptr ? table->GetStringPage(argument->page) : nullptr;
}

// A page's text up to its first NUL, as the general reads see it.
std::string_view PageView(ryn3vm::CStringPage& page)
{
    return std::string_view(page.CStringPage::GetText());
}

// FindText where the text holds no lead byte before the first place `what` starts at:
// that place then starts a character, and its byte offset is its character index. A
// short `what` only; anything else goes to FindText.
int FindPlainText(std::string_view text, std::string_view what)
{
    constexpr std::size_t kLongestPlainSearch = 32;
    const std::size_t m = what.size();
    // An empty search text has no first byte to look for, and one longer than the text would make
    // the subtraction below wrap; FindText settles both.
    if (m == 0 || m > kLongestPlainSearch || m > text.size()) {
        return FindText(text, what);
    }
    const char* const data = text.data();
    const char first = what[0];
    // The last place where a match still fits: 10 bytes of text and 3 to find give 7. A start at
    // or before it keeps the comparison within the text.
    const std::size_t last = text.size() - m;
    std::size_t at = 0;
    for (;;) {
        const void* found = std::memchr(data + at, first, last - at + 1);
        if (found == nullptr) {
            return -1;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        std::size_t k = 1;
        while (k < m && data[at + k] == what[k]) {
            ++k;
        }
        if (k == m) {
            break;
        }
        if (++at > last) {
            return -1;
        }
    }
    // Bytes of 0x80 and above before the place: eight at a time, the last eight ending
    // at the place (over some already seen), and one by one before a place below eight.
    std::uint64_t high = 0;
    // For a match at 20 the loop reads bytes 0-7 and 8-15, and the last read takes 12-19; for a
    // match at 8 the loop does nothing and the last read takes 0-7. No read goes past the start of
    // the match, and memcpy allows any alignment.
    if (at >= 8) {
        std::uint64_t eight = 0;
        for (std::size_t i = 0; i + 8 < at; i += 8) {
            std::memcpy(&eight, data + i, sizeof eight);
            high |= eight;
        }
        std::memcpy(&eight, data + at - 8, sizeof eight);
        high |= eight;
    } else {
        for (std::size_t i = 0; i < at; ++i) {
            high |= static_cast<unsigned char>(data[i]);
        }
    }
    // The mask picks the top bit of each of the eight bytes. If one is set, a character before the
    // match may take more than one byte, so byte offset and character index can differ and
    // FindText does the search again.
    if ((high & 0x8080808080808080u) != 0) {
        return FindText(text, what);
    }
    return static_cast<int>(at);
}

// Stores the text as a C string, so anything after a NUL inside it is lost. Without a receiver
// nothing is stored.
void SetText(const CCallFrame& call, const std::string& text)
{
    if (IString* self = call.RefString(0)) {
        self->SetText(text.c_str());
    }
}

// Sizes the array to the texts (none: emptied) and fills it.
bool FillArray(IVMArray* array, const std::vector<std::string>& texts)
{
    if (array == nullptr) {
        return false;
    }
    // AssignStrings is given the count as an int, so a larger count is refused before the cast
    // could change it.
    if (texts.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    return array->AssignStrings(texts.data(), static_cast<int>(texts.size()));
}

// Reports a failed pattern to the user and returns whether it failed, so callers can report and
// branch in one step.
bool Notice(const std::string& pattern, const SRegexAnswer& answer)
{
    if (answer.failed) {
        usernotice::Error(RegexNoticeText(pattern, answer.error));
    }
    return answer.failed;
}

ScriptValue ToInt(const CCallFrame& call)
{
    return ScriptValue::MakeInt(TextToInt(Text(call)));
}

ScriptValue ToFloat(const CCallFrame& call)
{
    return ScriptValue::MakeFloat(TextToFloat(Text(call)));
}

ScriptValue Length(const CCallFrame& call)
{
    return ScriptValue::MakeInt(CharCount(View(call)));
}

ScriptValue LengthByte(const CCallFrame& call)
{
    const std::string_view text = View(call);
    // The size is capped at the largest 32-bit int, because a plain cast could turn a huge size
    // negative.
    return ScriptValue::MakeInt(static_cast<std::int32_t>(std::min<std::size_t>(
        text.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))));
}

ScriptValue Empty(const CCallFrame& call)
{
    return ScriptValue::MakeBool(View(call).empty());
}

// Shows the steps of the functions that edit in place: copy the text, change the copy, store it
// back. They return MakeTyped(0), and the table declares them void.
ScriptValue PushBack(const CCallFrame& call)
{
    std::string text = Text(call);
    AppendCharCode(text, call.Int(1));
    SetText(call, text);
    return ScriptValue::MakeTyped(0);
}

ScriptValue PopBack(const CCallFrame& call)
{
    std::string text = Text(call);
    RemoveLastChar(text);
    SetText(call, text);
    return ScriptValue::MakeTyped(0);
}

ScriptValue Erase(const CCallFrame& call)
{
    std::string text = Text(call);
    EraseChars(text, call.Int(1), call.Int(2));
    SetText(call, text);
    return ScriptValue::MakeTyped(0);
}

ScriptValue Insert(const CCallFrame& call)
{
    SetText(call, InsertText(Text(call), call.Int(1), call.String(2)));
    return ScriptValue::MakeTyped(0);
}

// The searches and tests read both texts where they lie: a program searches text
// every frame.
ScriptValue Find(const CCallFrame& call)
{
    // The short path needs both texts in plain string pages; if either is missing, the general
    // reads below do the whole search.
    ryn3vm::CStringPage* self = PlainStringPage(call, 0, true);
    ryn3vm::CStringPage* what = PlainStringPage(call, 1, false);
    if (self != nullptr && what != nullptr) {
        return ScriptValue::MakeInt(FindPlainText(PageView(*self), PageView(*what)));
    }
    std::string storage;
    return ScriptValue::MakeInt(FindText(View(call), ArgumentView(call, 1, storage)));
}

ScriptValue FindLast(const CCallFrame& call)
{
    std::string what;
    return ScriptValue::MakeInt(FindLastText(View(call), ArgumentView(call, 1, what)));
}

// Takes the same two paths as Find and only asks whether a place was found, so a match at index 0
// counts as true.
ScriptValue Contains(const CCallFrame& call)
{
    ryn3vm::CStringPage* self = PlainStringPage(call, 0, true);
    ryn3vm::CStringPage* what = PlainStringPage(call, 1, false);
    if (self != nullptr && what != nullptr) {
        return ScriptValue::MakeBool(FindPlainText(PageView(*self), PageView(*what)) >= 0);
    }
    std::string storage;
    return ScriptValue::MakeBool(FindText(View(call), ArgumentView(call, 1, storage)) >= 0);
}

ScriptValue StartsWith(const CCallFrame& call)
{
    std::string what;
    return ScriptValue::MakeBool(StartsWithText(View(call), ArgumentView(call, 1, what)));
}

ScriptValue EndsWith(const CCallFrame& call)
{
    std::string what;
    return ScriptValue::MakeBool(EndsWithText(View(call), ArgumentView(call, 1, what)));
}

// kWhole is false for RegexSearch and true for RegexMatch. The last argument of the helper is
// false here and true in RegexGroups, which uses the texts of the answer.
template <bool kWhole>
ScriptValue RegexTest(const CCallFrame& call)
{
    const std::string pattern = call.String(1);
    const SRegexAnswer answer = RegexMatch(View(call), pattern, kWhole, false);
    // Notice runs first, so a bad pattern is reported and then gives false, the same value as no
    // match.
    return ScriptValue::MakeBool(!Notice(pattern, answer) && answer.found);
}

template <bool kWhole>
ScriptValue RegexGroups(const CCallFrame& call)
{
    IVMArray* out = call.Array(1);
    const std::string pattern = call.String(2);
    const SRegexAnswer answer = RegexMatch(View(call), pattern, kWhole, true);
    // A failed pattern leaves the script's array as it was, whereas a search without a match goes
    // on and empties it.
    if (Notice(pattern, answer)) {
        return ScriptValue::MakeBool(false);
    }
    const bool filled = FillArray(out, answer.found ? answer.texts : std::vector<std::string>());
    return ScriptValue::MakeBool(answer.found && filled);
}

ScriptValue RegexAll(const CCallFrame& call)
{
    IVMArray* out = call.Array(1);
    const std::string pattern = call.String(2);
    SRegexAnswer answer = RegexMatchAll(View(call), pattern);
    // The returned flag is not used: answer.cleared alone decides whether the array is written, so
    // a failed answer can still change it.
    Notice(pattern, answer);
    bool filled = false;
    if (answer.cleared) {
        filled = FillArray(out, answer.texts);
    }
    const bool found = !answer.failed && answer.found && filled;
    KeepAnswerBuffers(std::move(answer));
    return ScriptValue::MakeBool(found);
}

ScriptValue RegexReplaceAll(const CCallFrame& call)
{
    const std::string pattern = call.String(1);
    SRegexAnswer answer = RegexReplace(View(call), pattern, call.String(2));
    Notice(pattern, answer);
    // The result has to be made first, since the next call is given the answer to move from. After
    // a failure the script still gets whatever text the answer holds.
    ScriptValue result = ScriptValue::MakeString(answer.text);
    KeepAnswerBuffers(std::move(answer));
    return result;
}

ScriptValue Replace(const CCallFrame& call)
{
    return ScriptValue::MakeString(ReplaceText(Text(call), call.String(1), call.String(2)));
}

ScriptValue SubstringToEnd(const CCallFrame& call)
{
    return ScriptValue::MakeString(SubChars(Text(call), call.Int(1), std::numeric_limits<int>::max()));
}

ScriptValue Substring(const CCallFrame& call)
{
    return ScriptValue::MakeString(SubChars(Text(call), call.Int(1), call.Int(2)));
}

// kBefore is true for PadLeft and false for PadRight. The fill is a space here, while PadWith
// takes its character code from argument 2.
template <bool kBefore>
ScriptValue PadSpace(const CCallFrame& call)
{
    return ScriptValue::MakeString(FillText(Text(call), call.Int(1), ' ', kBefore));
}

template <bool kBefore>
ScriptValue PadWith(const CCallFrame& call)
{
    return ScriptValue::MakeString(FillText(Text(call), call.Int(1), call.Int(2), kBefore));
}

ScriptValue ToLower(const CCallFrame& call)
{
    return ScriptValue::MakeString(LowerText(Text(call)));
}

ScriptValue ToUpper(const CCallFrame& call)
{
    return ScriptValue::MakeString(UpperText(Text(call)));
}

// The two flags choose the ends to trim, so one body serves Trim (both), TrimStart (leading) and
// TrimEnd (trailing).
template <bool kLeading, bool kTrailing>
ScriptValue TrimDefault(const CCallFrame& call)
{
    return ScriptValue::MakeString(TrimText(Text(call), DefaultTrimCodes(), kLeading, kTrailing));
}

template <bool kLeading, bool kTrailing>
ScriptValue TrimSet(const CCallFrame& call)
{
    return ScriptValue::MakeString(TrimText(Text(call), CharCodes(call.String(1)), kLeading, kTrailing));
}

ScriptValue Split(const CCallFrame& call)
{
    return ScriptValue::MakeStringArray(SplitText(Text(call), call.String(1), call.Bool(2)));
}

// Each row ties a number, a name and a declaration to its handler. Handlers read arguments by
// position, so the declaration and the indices in the code must agree: the pattern is argument 1
// in RegexSearch but 2 in RegexSearchGroups, where the array comes first. The numbers run from 0
// to 35 in row order.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Int", "int Int(ref string self)", &ToInt},
    {1, "Float", "float Float(ref string self)", &ToFloat},
    {2, "Length", "int Length(ref string self)", &Length},
    {3, "LengthByte", "int LengthByte(ref string self)", &LengthByte},
    {4, "Empty", "bool Empty(ref string self)", &Empty},
    {5, "PushBack", "void PushBack(ref string self, int code)", &PushBack},
    {6, "PopBack", "void PopBack(ref string self)", &PopBack},
    {7, "Erase", "void Erase(ref string self, int index, int count)", &Erase},
    {8, "Insert", "void Insert(ref string self, int index, string text)", &Insert},
    {9, "Find", "int Find(ref string self, string text)", &Find},
    {10, "FindLast", "int FindLast(ref string self, string text)", &FindLast},
    {11, "Contains", "bool Contains(ref string self, string text)", &Contains},
    {12, "StartsWith", "bool StartsWith(ref string self, string text)", &StartsWith},
    {13, "EndsWith", "bool EndsWith(ref string self, string text)", &EndsWith},
    {14, "RegexSearch", "bool RegexSearch(ref string self, string pattern)", &RegexTest<false>},
    {15, "RegexSearchGroups",
     "bool RegexSearchGroups(ref string self, ref array<string> out, string pattern)", &RegexGroups<false>},
    {16, "RegexSearchAll", "bool RegexSearchAll(ref string self, ref array<string> out, string pattern)",
     &RegexAll},
    {17, "RegexMatch", "bool RegexMatch(ref string self, string pattern)", &RegexTest<true>},
    {18, "RegexMatchGroups", "bool RegexMatchGroups(ref string self, ref array<string> out, string pattern)",
     &RegexGroups<true>},
    {19, "Replace", "string Replace(ref string self, string from, string to)", &Replace},
    {20, "RegexReplace", "string RegexReplace(ref string self, string pattern, string format)",
     &RegexReplaceAll},
    {21, "SubstringToEnd", "string SubstringToEnd(ref string self, int start)", &SubstringToEnd},
    {22, "Substring", "string Substring(ref string self, int start, int length)", &Substring},
    {23, "PadLeft", "string PadLeft(ref string self, int width)", &PadSpace<true>},
    {24, "PadLeftWith", "string PadLeftWith(ref string self, int width, int code)", &PadWith<true>},
    {25, "PadRight", "string PadRight(ref string self, int width)", &PadSpace<false>},
    {26, "PadRightWith", "string PadRightWith(ref string self, int width, int code)", &PadWith<false>},
    {27, "ToLower", "string ToLower(ref string self)", &ToLower},
    {28, "ToUpper", "string ToUpper(ref string self)", &ToUpper},
    {29, "Trim", "string Trim(ref string self)", &TrimDefault<true, true>},
    {30, "TrimSet", "string TrimSet(ref string self, string set)", &TrimSet<true, true>},
    {31, "TrimStart", "string TrimStart(ref string self)", &TrimDefault<true, false>},
    {32, "TrimStartSet", "string TrimStartSet(ref string self, string set)", &TrimSet<true, false>},
    {33, "TrimEnd", "string TrimEnd(ref string self)", &TrimDefault<false, true>},
    {34, "TrimEndSet", "string TrimEndSet(ref string self, string set)", &TrimSet<false, true>},
    {35, "Split", "array<string> Split(ref string self, string delimiters, bool keep)", &Split},
};

// Must stand before kDirect, which takes it as an argument: objects at this level in one source
// file are initialised in order of definition.
const ryn3vm::CLibraryTable kTable("String", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&StringDispatch, kTable);

}  // namespace
}  // namespace stringlibrary

const ryn3vm::CLibraryTable& StringLibrary()
{
    return stringlibrary::kTable;
}

ryn3vm::ScriptValue* StringDispatch(ryn3vm::ScriptValue* result, int function,
                                    std::vector<ryn3vm::ScriptArgument>* frame)
{
    return stringlibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace vmlib
