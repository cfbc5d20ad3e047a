/*
 * Holds one typed value of the script debugger, computes new values from it and reads values out
 * of the machine's pages. A binary operator picks a common layer for its operands, converts both
 * to it, and gives an empty result where no layer fits, so an invalid operand empties the
 * expressions built on it. Reading starts from a type copied out of the debug file: CSlotReader
 * follows its code from slot to page and fills in children recursively, held back by a depth limit
 * and a budget of values. LookUpVariable and FromVarSource find the page and slot, and must set
 * the type before the read, because the reader chooses its path by it.
 */
#include "debugtools/token_result.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "data/debug_file_interface.h"
#include "debugtools/analysis_helpers.h"
#include "vm/vm_debug.h"

namespace dpanalysis {
namespace {

// Common start of the Make functions that yield a usable value; the caller then fills the one
// field that belongs to the code.
CTokenResult Computed(int code)
{
    CTokenResult result;
    result.type.code = code;
    result.valid = true;
    return result;
}

// The representation both operands are converted to before an operator runs; None means that the
// operator has no result for this pair.
enum class Layer { None, String, Float, Int };

// The string layer serves only Add and the comparisons, the float layer everything but
// the remainder, shifts and bit operations.
Layer PickLayer(const CTokenResult& a, const CTokenResult& b, bool strings, bool floats)
{
    // Validity is tested first because the type checks look at the code alone, and an invalid
    // value may still carry the code of its type.
    if (!a.valid || !b.valid) {
        return Layer::None;
    }
    if (strings && a.IsString() && b.IsString()) {
        return Layer::String;
    }
    // One float is enough to pull an integer or bool operand up: 3 and 0.5 are computed as floats.
    // With floats off, such a pair also fails the integer test below and ends as None.
    if (floats && ((a.IsFloat() && (b.IsFloat() || b.IsIntegral())) || (b.IsFloat() && a.IsIntegral()))) {
        return Layer::Float;
    }
    if (a.IsIntegral() && b.IsIntegral()) {
        return Layer::Int;
    }
    return Layer::None;
}

// Keeps the low 32 bits, so results wrap as two's complement: 2147483647 + 1 is 2147483648 in 64
// bits and comes back as -2147483648. Adding in 32 bits would be undefined behaviour in C++.
std::int32_t Wrap(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Runs one of three predicates, chosen by layer, and always wraps the answer as a bool. The string
// predicate gets the result of a character-wise compare, of which only the sign counts; "10"
// therefore sorts before "9".
template <class Strings, class Floats, class Ints>
CTokenResult Compare(const CTokenResult& a, const CTokenResult& b, Strings strings, Floats floats, Ints ints)
{
    switch (PickLayer(a, b, true, true)) {
        case Layer::String: {
            const int order = a.ToString().compare(b.ToString());
            return CTokenResult::MakeBool(strings(order));
        }
        case Layer::Float:
            return CTokenResult::MakeBool(floats(a.ToFloat(), b.ToFloat()));
        case Layer::Int:
            return CTokenResult::MakeBool(ints(a.ToInt(), b.ToInt()));
        case Layer::None:
            break;
    }
    return CTokenResult::Empty();
}

// The float callback returns a bare float that is wrapped here, while the integer callback returns
// a whole result, so that a division can answer with an empty one.
template <class Floats, class Ints>
CTokenResult Arithmetic(const CTokenResult& a, const CTokenResult& b, Floats floats, Ints ints)
{
    switch (PickLayer(a, b, false, true)) {
        case Layer::Float:
            return CTokenResult::MakeFloat(floats(a.ToFloat(), b.ToFloat()));
        case Layer::Int:
            return ints(a.ToInt(), b.ToInt());
        default:
            break;
    }
    return CTokenResult::Empty();
}

// A float operand is not truncated to fit: 5.0 with 2 gives an empty result.
template <class Ints>
CTokenResult IntOnly(const CTokenResult& a, const CTokenResult& b, Ints ints)
{
    return PickLayer(a, b, false, false) == Layer::Int ? ints(a.ToInt(), b.ToInt()) : CTokenResult::Empty();
}

// Integer division without a result (by zero, or INT_MIN by -1) gives nothing rather
// than a fault.
bool HasQuotient(std::int32_t a, std::int32_t b)
{
    return b != 0 && !(a == INT_MIN && b == -1);
}

}  // namespace

CTokenResult CTokenResult::MakeInt(std::int32_t value)
{
    CTokenResult result = Computed(resultcode::kInt);
    result.intValue = value;
    return result;
}

CTokenResult CTokenResult::MakeFloat(float value)
{
    CTokenResult result = Computed(resultcode::kFloat);
    result.floatValue = value;
    return result;
}

CTokenResult CTokenResult::MakeString(std::string value)
{
    CTokenResult result = Computed(resultcode::kString);
    result.stringValue = std::move(value);
    return result;
}

CTokenResult CTokenResult::MakeBool(bool value)
{
    CTokenResult result = Computed(resultcode::kBool);
    result.intValue = value ? 1 : 0;
    return result;
}

// Bypasses Computed, so valid is not set. The type code is what tells this value from other
// invalid ones, and CompareReference looks for it.
CTokenResult CTokenResult::MakeNull()
{
    CTokenResult result;
    result.type.code = resultcode::kNull;
    return result;
}

bool CTokenResult::IsBool() const
{
    return InGroup(type.code, {47, 48, 51});
}

bool CTokenResult::IsInt() const
{
    return InGroup(type.code, {2, 10, 18, 91, 92, 93});
}

bool CTokenResult::IsIntegral() const
{
    return IsInt() || IsBool();
}

bool CTokenResult::IsFloat() const
{
    return InGroup(type.code, {3, 11, 19});
}

bool CTokenResult::IsString() const
{
    return InGroup(type.code, {4, 12, 20});
}

// Overlaps the value groups above on purpose of use: codes 18, 51 and 93 also count as integral,
// 19 as float and 20 as string. The reader stores the target's value in the matching field, so a
// reference takes part in arithmetic like a plain value.
bool CTokenResult::IsReference() const
{
    return InGroup(type.code, {18, 19, 20, 21, 51, 67, 80, 87, 89, 93});
}

std::int32_t CTokenResult::ToInt() const
{
    if (IsIntegral()) {
        return intValue;
    }
    // The lower bound is the next float below -2147483648, so INT_MIN itself still converts. The
    // test is written as a negated range so that NaN, which fails both comparisons, lands here
    // too. Within the range the fraction is cut off: -2.9 becomes -2.
    if (IsFloat()) {
        // Beyond the int range the machine's conversion gives the indefinite value.
        if (!(floatValue > -2147483904.0f && floatValue < 2147483648.0f)) {
            return INT_MIN;
        }
        return static_cast<std::int32_t>(floatValue);
    }
    // A leading number is enough: "12abc" gives 12, while "abc" converts nothing and gives 0.
    if (IsString()) {
        int value = 0;
        return std::sscanf(stringValue.c_str(), "%d", &value) == 1 ? value : 0;
    }
    return 0;
}

// Large integers lose precision here: 16777217 becomes 16777216.0f, so a mixed comparison can find
// the two equal.
float CTokenResult::ToFloat() const
{
    if (IsIntegral()) {
        return static_cast<float>(intValue);
    }
    if (IsFloat()) {
        return floatValue;
    }
    if (IsString()) {
        float value = 0.0f;
        return std::sscanf(stringValue.c_str(), "%f", &value) == 1 ? value : 0.0f;
    }
    return 0.0f;
}

std::string CTokenResult::ToString() const
{
    // Tested against zero rather than one, since a bool read through a reference (code 51) keeps
    // its word as found.
    if (IsBool()) {
        return intValue != 0 ? "true" : "false";
    }
    if (IsFloat()) {
        // "%f" writes six decimals, so 1.5 shows as "1.500000". The largest float takes 39 digits
        // before the point, which with sign and decimals stays below 64 characters.
        char text[64];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(floatValue));
        return text;
    }
    if (IsString()) {
        return stringValue;
    }
    if (IsInt()) {
        return std::to_string(intValue);
    }
    return {};
}

// The return value says whether the two can be compared at all; equal carries the answer and is
// left untouched on false. What is compared is the place, page and index, not the value stored
// there.
bool CTokenResult::CompareReference(const CTokenResult& other, bool& equal) const
{
    // Against the null literal, a value equals null exactly when it is not valid.
    if (other.type.code == resultcode::kNull) {
        equal = !valid;
        return true;
    }
    // A valid value against an invalid one that is not the null literal has no answer. With this
    // side invalid, the two are equal when the other is invalid as well.
    if (valid) {
        if (!other.valid) {
            return false;
        }
        equal = page == other.page && index == other.index;
        return true;
    }
    equal = !other.valid;
    return true;
}

// Strings are tried first, because Arithmetic picks its layer without them. Both sides must be
// strings: "a" + 1 finds no layer and gives an empty result.
CTokenResult CTokenResult::Add(const CTokenResult& b) const
{
    if (PickLayer(*this, b, true, false) == Layer::String) {
        return MakeString(ToString() + b.ToString());
    }
    return Arithmetic(
        *this, b, [](float x, float y) { return x + y; },
        [](std::int32_t x, std::int32_t y) { return MakeInt(Wrap(std::int64_t{x} + y)); });
}

CTokenResult CTokenResult::Subtract(const CTokenResult& b) const
{
    return Arithmetic(
        *this, b, [](float x, float y) { return x - y; },
        [](std::int32_t x, std::int32_t y) { return MakeInt(Wrap(std::int64_t{x} - y)); });
}

// The product of two 32-bit numbers always fits in 64 bits, so only Wrap shortens it: 65536 *
// 65536 is 2 to the 32nd and gives 0.
CTokenResult CTokenResult::Multiply(const CTokenResult& b) const
{
    return Arithmetic(
        *this, b, [](float x, float y) { return x * y; },
        [](std::int32_t x, std::int32_t y) { return MakeInt(Wrap(std::int64_t{x} * y)); });
}

// Integers truncate toward zero, so -7 / 2 is -3, and a zero divisor gives an empty result. Floats
// are divided without a check and give an infinity or NaN instead.
CTokenResult CTokenResult::Divide(const CTokenResult& b) const
{
    return Arithmetic(
        *this, b, [](float x, float y) { return x / y; },
        [](std::int32_t x, std::int32_t y) { return HasQuotient(x, y) ? MakeInt(x / y) : Empty(); });
}

CTokenResult CTokenResult::Modulus(const CTokenResult& b) const
{
    // C++ leaves the remainder undefined wherever the quotient does not fit, so INT_MIN % -1 needs
    // the same guard as the division. The sign follows the left operand: -7 % 3 is -1.
    return IntOnly(*this, b, [](std::int32_t x, std::int32_t y) {
        return HasQuotient(x, y) ? MakeInt(x % y) : Empty();
    });
}

CTokenResult CTokenResult::LeftShift(const CTokenResult& b) const
{
    // The count is taken modulo 32, so 1 << 33 shifts by 1 and gives 2. Shifting as unsigned lets
    // bits move into and past the sign bit without undefined behaviour.
    return IntOnly(*this, b, [](std::int32_t x, std::int32_t y) {
        return MakeInt(Wrap(static_cast<std::int64_t>(static_cast<std::uint32_t>(x) << (y & 31))));
    });
}

CTokenResult CTokenResult::RightShift(const CTokenResult& b) const
{
    // Shifts the signed value, so the sign is carried along: -8 >> 1 is -4. The mask keeps the
    // count within 0 to 31.
    return IntOnly(*this, b, [](std::int32_t x, std::int32_t y) { return MakeInt(x >> (y & 31)); });
}

CTokenResult CTokenResult::Less(const CTokenResult& b) const
{
    return Compare(
        *this, b, [](int order) { return order < 0; }, [](float x, float y) { return x < y; },
        [](std::int32_t x, std::int32_t y) { return x < y; });
}

CTokenResult CTokenResult::LessEqual(const CTokenResult& b) const
{
    return Compare(
        *this, b, [](int order) { return order <= 0; }, [](float x, float y) { return x <= y; },
        [](std::int32_t x, std::int32_t y) { return x <= y; });
}

CTokenResult CTokenResult::Greater(const CTokenResult& b) const
{
    return Compare(
        *this, b, [](int order) { return order > 0; }, [](float x, float y) { return x > y; },
        [](std::int32_t x, std::int32_t y) { return x > y; });
}

CTokenResult CTokenResult::GreaterEqual(const CTokenResult& b) const
{
    return Compare(
        *this, b, [](int order) { return order >= 0; }, [](float x, float y) { return x >= y; },
        [](std::int32_t x, std::int32_t y) { return x >= y; });
}

// Compares values, also for references; whether two references name the same place is answered by
// CompareReference.
CTokenResult CTokenResult::Equal(const CTokenResult& b) const
{
    return Compare(
        *this, b, [](int order) { return order == 0; }, [](float x, float y) { return x == y; },
        [](std::int32_t x, std::int32_t y) { return x == y; });
}

// Operands without a common layer give an empty result here, not true, so this is not simply the
// opposite of Equal.
CTokenResult CTokenResult::NotEqual(const CTokenResult& b) const
{
    return Compare(
        *this, b, [](int order) { return order != 0; }, [](float x, float y) { return x != y; },
        [](std::int32_t x, std::int32_t y) { return x != y; });
}

CTokenResult CTokenResult::BitAnd(const CTokenResult& b) const
{
    return IntOnly(*this, b, [](std::int32_t x, std::int32_t y) { return MakeInt(x & y); });
}

// Takes two operands and gives their exclusive or: 6 and 3 give 5. The one-operand inversion is
// Complement.
CTokenResult CTokenResult::BitNot(const CTokenResult& b) const
{
    return IntOnly(*this, b, [](std::int32_t x, std::int32_t y) { return MakeInt(x ^ y); });
}

CTokenResult CTokenResult::BitOr(const CTokenResult& b) const
{
    return IntOnly(*this, b, [](std::int32_t x, std::int32_t y) { return MakeInt(x | y); });
}

// Both operands are already evaluated and both must be valid and numeric: false with an empty
// operand is empty, not false.
CTokenResult CTokenResult::LogicalAnd(const CTokenResult& b) const
{
    switch (PickLayer(*this, b, false, true)) {
        case Layer::Float:
            return MakeBool(ToFloat() != 0.0f && b.ToFloat() != 0.0f);
        case Layer::Int:
            return MakeBool(ToInt() != 0 && b.ToInt() != 0);
        default:
            return Empty();
    }
}

// Like LogicalAnd, one true side does not settle the answer when the other side is empty or a
// string.
CTokenResult CTokenResult::LogicalOr(const CTokenResult& b) const
{
    switch (PickLayer(*this, b, false, true)) {
        case Layer::Float:
            return MakeBool(ToFloat() != 0.0f || b.ToFloat() != 0.0f);
        case Layer::Int:
            return MakeBool(ToInt() != 0 || b.ToInt() != 0);
        default:
            return Empty();
    }
}

// Returns a fresh number without the operand's place in memory, and turns a bool into an int: true
// gives 1.
CTokenResult CTokenResult::Plus() const
{
    if (!valid) {
        return Empty();
    }
    if (IsFloat()) {
        return MakeFloat(floatValue);
    }
    return IsIntegral() ? MakeInt(ToInt()) : Empty();
}

CTokenResult CTokenResult::Negate() const
{
    if (!valid) {
        return Empty();
    }
    if (IsFloat()) {
        return MakeFloat(-floatValue);
    }
    // Negated in 64 bits because 2147483648 has no 32-bit form; INT_MIN wraps back to itself.
    return IsIntegral() ? MakeInt(Wrap(-std::int64_t{ToInt()})) : Empty();
}

CTokenResult CTokenResult::LogicalNot() const
{
    if (!valid) {
        return Empty();
    }
    if (IsFloat()) {
        return MakeBool(floatValue == 0.0f);
    }
    return IsIntegral() ? MakeBool(ToInt() == 0) : Empty();
}

// Inverts the whole word, also for a bool: true is 1 and gives -2.
CTokenResult CTokenResult::Complement() const
{
    return valid && IsIntegral() ? MakeInt(~ToInt()) : Empty();
}

namespace {

// Members, elements and targets are read for values at depths 0 to 3 only.
constexpr int kReadDepth = 4;
// Type objects of a loaded program nest a few levels; a chain longer than this
// is cut so that copying and measuring it stays bounded.
constexpr int kTypeNesting = 32;
// One read makes at most this many values: a heap of nested arrays could
// otherwise ask for billions of them. Elements past it are left out.
constexpr int kValuesPerRead = 1 << 18;

// A slot of a page; false when the page or the slot's four bytes are missing.
// Slots are counted in 64 bits: a slot number read from a page may be any int.
bool ReadWord(const SEvalContext& context, int pageNumber, std::int64_t slot, std::int32_t& word)
{
    IMemory* memory = context.page != nullptr ? context.page->GetPageMemory(pageNumber) : nullptr;
    // The last byte of the slot must lie within the page: with 12 bytes, slot 2 ends at 12 and
    // passes, slot 3 ends at 16 and fails.
    if (memory == nullptr || memory->GetData() == nullptr || slot < 0 || slot * 4 + 4 > memory->GetSize()) {
        return false;
    }
    std::memcpy(&word, memory->GetData() + slot * 4, sizeof word);
    return true;
}

// Copies a type object into a plain description, so later reads need no type object. Only the
// first element type is followed, which makes the result a chain rather than a tree; a null type
// gives the default description.
STypeDesc CopyType(const IDebugFileObjType* type, int nesting)
{
    STypeDesc desc;
    if (type == nullptr) {
        return desc;
    }
    desc.code = type->GetTypeCode();
    desc.name = type->GetName();
    const IDebugFileObjType* element = type->GetElementCount() > 0 ? type->GetElement(0) : nullptr;
    // The outermost type has nesting 0, so a chain keeps at most 33 levels.
    if (element != nullptr && nesting < kTypeNesting) {
        desc.elements.push_back(CopyType(element, nesting + 1));
    }
    return desc;
}

// The slots of the option that a type 86 or 87 value holds or refers to.
int OptionSlotCount(const STypeDesc& type)
{
    if (type.elements.empty()) {
        return 0;
    }
    // Content that is itself an option adds no slot, since nested options share a single tag. An
    // option of a one-slot value takes 1 + 1 = 2 slots.
    const STypeDesc& content = type.elements[0];
    return content.GetSlotCount() + (content.code != 86 ? 1 : 0);
}

// Performs one top-level read. Read and its helpers call each other down through members,
// elements, references and options, and share m_values as their common budget. The context is held
// by reference and must outlive the reader.
class CSlotReader {
public:
    explicit CSlotReader(const SEvalContext& context) : m_context(context) {}

    // Expects result.type to be set and fills in the rest. Afterwards page and index give the
    // value's own slot for plain values, but the place referred to for references; for strings,
    // structures and arrays, page is the page that the slot names.
    bool Read(CTokenResult& result, int pageNumber, int slot, int depth)
    {
        result.valid = false;
        std::int32_t word = 0;
        const int code = result.type.code;
        // The slot's word is read before anything else for every code. This also proves that the
        // page interface exists, so the helpers below can use it without a test.
        if (!ReadWord(m_context, pageNumber, slot, word) || code < 10 || code > 100) {
            return false;
        }
        switch (code) {
            case 10:
            case 47:
            case 92:
                result.page = pageNumber;
                result.index = slot;
                result.intValue = code == 47 ? (word != 0 ? 1 : 0) : word;
                result.valid = true;
                break;
            case 11:
                result.page = pageNumber;
                result.index = slot;
                // The word holds the float's bits, so it is copied and not converted.
                std::memcpy(&result.floatValue, &word, sizeof word);
                result.valid = true;
                break;
            case 12:
            case 20:
                result.page = word;
                result.valid = ReadText(result, word);
                break;
            case 13:
            case 21:
            case 89:
            case 100:
                result.page = word;
                result.valid = ReadMembers(result, word, depth);
                break;
            case 18:
            case 19:
            case 51:
            case 93: {
                // Such a reference takes two slots, page first and then slot: words 12 and 3 mean
                // slot 3 of page 12. The target is read right away so that the result carries its
                // value.
                result.page = word;
                std::int32_t target = 0;
                if (!ReadWord(m_context, pageNumber, std::int64_t{slot} + 1, result.index) ||
                    !ReadWord(m_context, word, result.index, target)) {
                    return false;
                }
                if (code == 19) {
                    std::memcpy(&result.floatValue, &target, sizeof target);
                } else {
                    result.intValue = target;
                }
                result.valid = true;
                break;
            }
            case 63:
            case 67: {
                result.page = word;
                IMemory* entries = m_context.page->GetPageMemory(word);
                // Entries take 12 bytes, so a 36-byte page counts 3. A missing page gives -1 and
                // the value is still valid, which keeps it apart from an empty list with 0.
                result.intValue = entries != nullptr ? entries->GetSize() / 12 : -1;
                result.valid = true;
                break;
            }
            case 79:
            case 80:
                result.page = word;
                result.valid = ReadElements(result, word, depth);
                break;
            case 82:
                result.valid = ReadReferenced(result, pageNumber, slot, word, depth);
                break;
            // Type 86 lies in the slots themselves, while 87 holds the page and slot of an option
            // elsewhere; both then go through ReadOption.
            case 86:
                result.page = pageNumber;
                result.index = slot;
                result.valid = ReadOption(result, pageNumber, slot, depth);
                break;
            case 87:
                result.page = word;
                if (!ReadWord(m_context, pageNumber, std::int64_t{slot} + 1, result.index)) {
                    return false;
                }
                result.valid = ReadOption(result, word, result.index, depth);
                break;
            default:
                break;
        }
        return result.valid;
    }

private:
    // The text up to its zero byte; a string page need not hold one.
    bool ReadText(CTokenResult& result, int pageNumber)
    {
        // A missing page fails the read, but a page without bytes counts as read and leaves
        // stringValue alone.
        IMemory* text = m_context.page->GetPageMemory(pageNumber);
        if (text == nullptr) {
            return false;
        }
        const char* bytes = reinterpret_cast<const char*>(text->GetData());
        if (bytes != nullptr && text->GetSize() > 0) {
            result.stringValue.assign(bytes, strnlen(bytes, static_cast<std::size_t>(text->GetSize())));
        }
        return true;
    }

    bool ReadMembers(CTokenResult& result, int pageNumber, int depth)
    {
        // The name comes from the structure recorded for the page, not from the declared type, so
        // the result shows what the object really is.
        result.type.name.clear();
        const int structure = m_context.page->GetPageStructIndex(pageNumber);
        if (structure < 0 || m_context.qcf == nullptr) {
            return false;
        }
        const int count = m_context.qcf->GetMemberCount(structure);
        if (count < 0) {
            return false;
        }
        const char* structName = m_context.qcf->GetStructName(structure);
        result.type.name = structName != nullptr ? structName : "";
        // At the depth limit the structure is named but not opened, and the read still succeeds.
        // This also ends the walk through objects that refer back to themselves.
        if (depth >= kReadDepth) {
            return true;
        }
        // j is both the member number and its slot, so it advances by the member's width: a
        // two-slot member at 1 puts the next one at 3.
        for (int j = 0; j < count;) {
            const char* memberName = m_context.qcf->GetMemberName(structure, j);
            const IDebugFileObjType* memberType = m_context.qcf->GetMemberType(structure, j);
            if (memberName == nullptr || memberType == nullptr || !Spend()) {
                return false;
            }
            CTokenResult member;
            member.type = STypeDesc::FromObjType(memberType);
            member.name = memberName;
            // The outcome is ignored on purpose of display: an unreadable member stays in the
            // list, marked invalid, and the rest are still read.
            Read(member, pageNumber, j, depth + 1);
            const int slots = member.type.GetSlotCount();
            result.children.push_back(std::move(member));
            // A member of no width would leave j where it is and the loop would not end.
            if (slots == 0) {
                return false;
            }
            j += slots;
        }
        return true;
    }

    // Treats the page as one element per four-byte word. Unlike ReadMembers, which fails when the
    // budget runs out, this keeps the elements read so far and succeeds.
    bool ReadElements(CTokenResult& result, int pageNumber, int depth)
    {
        result.children.clear();
        IMemory* elements = m_context.page->GetPageMemory(pageNumber);
        if (elements == nullptr) {
            return false;
        }
        if (depth >= kReadDepth) {
            return true;
        }
        const int count = elements->GetSize() / 4;
        for (int i = 0; i < count && Spend(); ++i) {
            CTokenResult element;
            if (!result.type.elements.empty()) {
                element.type = result.type.elements[0];
            }
            Read(element, pageNumber, i, depth + 1);
            result.children.push_back(std::move(element));
        }
        return true;
    }

    // A generic reference: its target lies in the same slot when it takes one slot
    // (or names a structure), else at the page and slot its two slots hold.
    bool ReadReferenced(CTokenResult& result, int pageNumber, int slot, std::int32_t word, int depth)
    {
        if (result.type.elements.empty()) {
            return false;
        }
        int targetPage = pageNumber;
        int targetSlot = slot;
        // Two slots at 5 and 6 holding 12 and 3 lead to slot 3 of page 12; in the one-slot case
        // the target is read again from slot 5 itself.
        if (result.type.elements[0].code != 100 && result.type.GetSlotCount() != 1) {
            targetPage = word;
            if (!ReadWord(m_context, pageNumber, std::int64_t{slot} + 1, targetSlot)) {
                return false;
            }
        }
        result.page = targetPage;
        result.index = targetSlot;
        if (!Spend()) {
            return false;
        }
        CTokenResult target;
        // Each step takes off one layer of the type, so a chain of references ends with the type's
        // own chain, even though depth is not tested here.
        target.type = result.type.elements[0];
        const bool read = Read(target, targetPage, targetSlot, depth + 1);
        result.children.push_back(std::move(target));
        return read;
    }

    // The option's last slot is its tag: 0 holds a value, and a tag of the nesting
    // count or more holds none at any level.
    bool ReadOption(CTokenResult& result, int pageNumber, int slot, int depth)
    {
        result.children.clear();
        IMemory* memory = m_context.page->GetPageMemory(pageNumber);
        if (memory == nullptr || memory->GetData() == nullptr || result.type.elements.empty()) {
            return false;
        }
        std::int32_t tag = 0;
        // The tag is the last slot: an option of a one-slot value at slot 4 takes slots 4 and 5,
        // and its tag is in 5.
        if (!ReadWord(m_context, pageNumber, std::int64_t{slot} + OptionSlotCount(result.type) - 1, tag)) {
            return false;
        }
        // For an option within an option the nesting is 2. A tag of 2 ends here with no child; a
        // tag of 1 goes on to the inner option, whose nesting is 1, so the outer has a child and
        // that child has none.
        if (tag > 0) {
            int nesting = 1;
            for (const STypeDesc* link = &result.type.elements[0];
                 link->code == 86 && !link->elements.empty(); link = &link->elements[0]) {
                ++nesting;
            }
            if (tag >= nesting) {
                return true;
            }
        }
        if (!Spend()) {
            return false;
        }
        CTokenResult content;
        content.type = result.type.elements[0];
        // Depth stays the same, because the content lies in the option's own slots and opens no
        // further page.
        const bool read = Read(content, pageNumber, slot, depth);
        result.children.push_back(std::move(content));
        return read;
    }

    // Called before a child value is made. The count is not reset within a read, so once it
    // refuses, it refuses for the remainder of that read.
    bool Spend()
    {
        if (m_values >= kValuesPerRead) {
            return false;
        }
        ++m_values;
        return true;
    }

    const SEvalContext& m_context;
    int m_values = 0;
};

// The local page of the innermost frame running the function; -1 when none does.
int FindFramePage(const SEvalContext& context, int function)
{
    if (function < 0) {
        return -1;
    }
    const int count = context.page->GetLocalPageCount();
    // Pages are taken in index order and the first match wins, so of a recursive function's frames
    // the one with the lowest index is used.
    for (int k = 0; k < count; ++k) {
        const int page = context.page->GetLocalPageAt(k);
        if (page != -1 && context.page->GetPageFunction(page) == function) {
            return page;
        }
    }
    return -1;
}

}  // namespace

STypeDesc STypeDesc::FromObjType(const IDebugFileObjType* type)
{
    return CopyType(type, 0);
}

// Makes a new reader, so each top-level read gets a full budget. The caller must have set type
// beforehand.
bool CTokenResult::ReadSlot(int pageNumber, int slot, const SEvalContext& context, int depth)
{
    if (context.page == nullptr) {
        valid = false;
        return false;
    }
    return CSlotReader(context).Read(*this, pageNumber, slot, depth);
}

// Searches frame by frame, the locals first and then the members of the frame's object, and the
// globals last, so a local hides a member or global of the same name. A match that cannot be read
// does not stop the search. The kind tells where it was found: 1 local, 3 member, 0 global.
bool CTokenResult::LookUpVariable(const std::string& variable, const SEvalContext& context)
{
    *this = Empty();
    name = variable;
    if (context.page == nullptr || context.qcf == nullptr) {
        return false;
    }
    IVMDebugPage& pages = *context.page;
    IVMDebugQcfFile& program = *context.qcf;
    // Each match starts from an empty value of its own type; a failed read leaves
    // the last match's type behind.
    const auto tryRead = [&](const IDebugFileObjType* varType, int pageNumber, int slot, int varKind) {
        // Resetting the value also clears its name, so the name is carried across.
        const std::string keep = name;
        *this = Empty();
        name = keep;
        type = STypeDesc::FromObjType(varType);
        if (pageNumber == -1 || !ReadSlot(pageNumber, slot, context, 0)) {
            return false;
        }
        kind = varKind;
        return true;
    };
    const int frames = pages.GetLocalPageCount();
    for (int depth = 0; depth < frames; ++depth) {
        const int local = pages.GetLocalPageAt(depth);
        const int function = pages.GetPageFunction(local);
        const int locals = function >= 0 ? program.GetFunctionVarCount(function) : 0;
        for (int j = 0; j < locals; ++j) {
            const char* varName = program.GetFunctionVarName(function, j);
            const IDebugFileObjType* varType = program.GetFunctionVarType(function, j);
            // The variable's number doubles as its slot. The page is looked up by function, so
            // every frame of a recursive function leads to the same page.
            if (varName != nullptr && varType != nullptr && variable == varName &&
                tryRead(varType, FindFramePage(context, function), j, 1)) {
                return true;
            }
        }
        // The members searched are those of the structure found on the object's page, for the
        // frame at this depth.
        const int structure = pages.GetPageStructIndex(pages.GetPageObject(local));
        const int members = structure >= 0 ? program.GetMemberCount(structure) : 0;
        for (int j = 0; j < members; ++j) {
            const char* memberName = program.GetMemberName(structure, j);
            const IDebugFileObjType* memberType = program.GetMemberType(structure, j);
            if (memberName == nullptr || memberType == nullptr || variable != memberName) {
                continue;
            }
            const int frame = FindFramePage(context, function);
            if (tryRead(memberType, frame != -1 ? pages.GetPageObject(frame) : -1, j, 3)) {
                return true;
            }
        }
    }
    const int globals = program.GetGlobalCount();
    for (int j = 0; j < globals; ++j) {
        const char* varName = program.GetGlobalName(j);
        const IDebugFileObjType* varType = program.GetGlobalType(j);
        if (varName != nullptr && varType != nullptr && variable == varName &&
            tryRead(varType, pages.GetGlobalPageNumber(), j, 0)) {
            return true;
        }
    }
    return false;
}

bool CTokenResult::FromVarSource(IDebugFileVarSource& source, const SEvalContext& context)
{
    *this = Empty();
    const char* sourceName = source.GetName();
    name = sourceName != nullptr ? sourceName : "";
    kind = source.GetKind();
    type = STypeDesc::FromObjType(source.GetType());
    // Kind 2 carries its value in the source itself. It is handled before the page interface is
    // needed, and its type code is replaced by that of a computed value, as it has no slot to
    // point to.
    if (kind == 2) {
        switch (type.code) {
            case 10:
                type.code = resultcode::kInt;
                intValue = source.GetIntValue();
                break;
            case 11:
                type.code = resultcode::kFloat;
                floatValue = source.GetFloatValue();
                break;
            case 12:
                type.code = resultcode::kString;
                stringValue = source.GetStringValue() != nullptr ? source.GetStringValue() : "";
                break;
            case 47:
                type.code = resultcode::kBool;
                intValue = source.GetIntValue() != 0 ? 1 : 0;
                break;
            case 92:
                type.code = resultcode::kEnum;
                intValue = source.GetIntValue();
                break;
            default:
                return false;
        }
        valid = true;
        return true;
    }
    if (context.page == nullptr) {
        return false;
    }
    int page = -1;
    if (kind == 0) {
        page = context.page->GetGlobalPageNumber();
    } else if (kind == 1 || kind == 3) {
        // Kinds 1 and 3 need a running frame of the function. For 3 the frame is only a step on
        // the way to its object, whose page holds the slot.
        page = FindFramePage(context, source.GetFunctionNumber());
        if (kind == 3 && page != -1) {
            page = context.page->GetPageObject(page);
        }
    }
    // A page of -1 covers both a function that is not running and a kind without a page; the
    // result then keeps its name, kind and type but is not read.
    return page != -1 && ReadSlot(page, source.GetIndex(), context, 0);
}

}  // namespace dpanalysis
