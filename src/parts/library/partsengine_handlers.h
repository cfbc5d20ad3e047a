// What the "PartsEngine" handlers share: finding the part a call names, the
// default answer, and the templates of the plain accessors of the common model.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "base/geometry.h"
#include "images/text_surface_property.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_model.h"
#include "parts/library/partsengine_library.h"
#include "vm/library_table.h"

namespace partsengine::library {

// One declaration per function the list binds to a handler of its own: a
// handler without a row fails to build (missing declaration).
namespace fn {
#include "partsengine_handlers.inc"
}  // namespace fn

// The part of the first argument, made on first use; null below 1 or
// without an engine.
inline std::shared_ptr<CGUIComponent> PartOf(const ryn3vm::CCallFrame& call, std::size_t slot = 0)
{
    return GetComponent(call.Int(slot));
}

// The part GetComponent answers for a number: one the scene has already is
// borrowed without a count, one made now is held for the call. For handlers
// that remove no part while they hold it.
class CCalledPart {
public:
    explicit CCalledPart(std::int32_t number) : part_(PeekComponent(number))
    {
        if (part_ == nullptr) [[unlikely]] {
            made_ = GetComponent(number);
            part_ = made_.get();
        }
    }
    CCalledPart(const CCalledPart&) = delete;
    CCalledPart& operator=(const CCalledPart&) = delete;

    explicit operator bool() const { return part_ != nullptr; }
    CGUIComponent* operator->() const { return part_; }
    CGUIComponent& operator*() const { return *part_; }

private:
    CGUIComponent* part_;
    std::shared_ptr<CGUIComponent> made_;
};

// The word forms (ryn3vm::SWordHandler) of handlers written one by one that
// never reach the machine, which reads their arguments where they lie on its
// stack; the list marks their rows "fn:words". Each answers as the function's
// frame form does, its default included.
namespace words {
void SetPos(std::int32_t n, float x, float y);
bool ButtonGetEnabled(std::int32_t parts);
}  // namespace words

inline ScriptValue Default(const ryn3vm::CCallFrame& call)
{
    return PartsEngineDefault(call.Function());
}

inline ScriptValue Void()
{
    return ScriptValue::MakeTyped(0);
}

inline std::int32_t Clamp255(std::int32_t value)
{
    return std::clamp(value, 0, 255);
}

// The ten values of a font record in argument order from `first`; colours
// are clamped and opaque.
inline textsurface::CTextSurfaceProperty FontArguments(const ryn3vm::CCallFrame& call, std::size_t first)
{
    textsurface::CTextSurfaceProperty font;
    font.SetFontType(call.Int(first));
    font.SetSize(call.Int(first + 1));
    font.SetColour(Clamp255(call.Int(first + 2)), Clamp255(call.Int(first + 3)),
                   Clamp255(call.Int(first + 4)));
    font.SetWeight(call.Float(first + 5));
    font.SetEdgeColour(Clamp255(call.Int(first + 6)), Clamp255(call.Int(first + 7)),
                       Clamp255(call.Int(first + 8)));
    font.SetEdgeWeight(call.Float(first + 9));
    return font;
}

// Whether slots 1-10 are the ten references of a font record. A getter asks
// before it looks the part up, so a short call neither makes nor converts one.
inline bool HasFontRecordReferences(const ryn3vm::CCallFrame& call)
{
    for (std::size_t i = 1; i <= 10; ++i) {
        const bool isFloat = i == 6 || i == 10;
        if (isFloat ? call.RefFloat(i) == nullptr : call.RefInt(i) == nullptr) {
            return false;
        }
    }
    return true;
}

inline void WriteFontRecord(const ryn3vm::CCallFrame& call, const textsurface::CTextSurfaceProperty& font)
{
    call.SetInt(1, font.GetFontType());
    call.SetInt(2, font.GetSize());
    for (int channel = 0; channel < 3; ++channel) {
        call.SetInt(3 + channel, font.GetColour(channel));
        call.SetInt(7 + channel, font.GetEdgeColour(channel));
    }
    call.SetFloat(6, font.GetWeight());
    call.SetFloat(10, font.GetEdgeWeight());
}

// The same values into those of the ten arguments that are references of
// their kind; the others are passed over without a word.
inline void WriteGivenFontReferences(const ryn3vm::CCallFrame& call,
                                     const textsurface::CTextSurfaceProperty& font)
{
    const auto setInt = [&](std::size_t i, std::int32_t value) {
        const ryn3vm::ScriptArgument* argument = call.At(i);
        if (std::int32_t* slot = argument != nullptr ? argument->GetRefInt() : nullptr) {
            *slot = value;
        }
    };
    const auto setFloat = [&](std::size_t i, float value) {
        const ryn3vm::ScriptArgument* argument = call.At(i);
        if (float* slot = argument != nullptr ? argument->GetRefFloat() : nullptr) {
            *slot = value;
        }
    };
    setInt(1, font.GetFontType());
    setInt(2, font.GetSize());
    for (int channel = 0; channel < 3; ++channel) {
        setInt(3 + static_cast<std::size_t>(channel), font.GetColour(channel));
        setInt(7 + static_cast<std::size_t>(channel), font.GetEdgeColour(channel));
    }
    setFloat(6, font.GetWeight());
    setFloat(10, font.GetEdgeWeight());
}

inline ScriptValue ResultOf(bool value)
{
    return ScriptValue::MakeBool(value);
}
inline ScriptValue ResultOf(std::uint8_t value)
{
    return ScriptValue::MakeInt(value);
}
inline ScriptValue ResultOf(std::int32_t value)
{
    return ScriptValue::MakeInt(value);
}
inline ScriptValue ResultOf(float value)
{
    return ScriptValue::MakeFloat(value);
}
inline ScriptValue ResultOf(const std::string& value)
{
    return ScriptValue::MakeString(value);
}

// The argument in the field's own form; an 8-bit field keeps the low byte.
template <typename T>
T ArgumentAs(const ryn3vm::CCallFrame& call, std::size_t slot)
{
    if constexpr (std::is_same_v<T, bool>) {
        return call.Bool(slot);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return static_cast<std::uint8_t>(call.Int(slot) & 0xFF);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return call.Int(slot);
    } else if constexpr (std::is_same_v<T, float>) {
        return call.Float(slot);
    } else {
        static_assert(std::is_same_v<T, std::string>);
        return call.String(slot);
    }
}

template <typename>
struct FieldOf;
template <typename T>
struct FieldOf<T CGUIModel::*> {
    using Type = T;
};

// A number in the result type the function declares (a byte field read as bool).
template <typename T>
ScriptValue DeclaredResult(const ryn3vm::CCallFrame& call, const T& value)
{
    if constexpr (std::is_arithmetic_v<T>) {
        switch (PartsEngineResult(call.Function())) {
            case EPartsResult::Bool:
                return ScriptValue::MakeBool(value != 0);
            case EPartsResult::Float:
                return ScriptValue::MakeFloat(static_cast<float>(value));
            case EPartsResult::Int:
                return ScriptValue::MakeInt(static_cast<std::int32_t>(value));
            default:
                break;
        }
    }
    return ResultOf(value);
}

// A value read from a model or a sprite (a pointer or a slot's holder) as the
// declared result; the default when there is none.
template <typename Holder, typename Read>
ScriptValue Get(const ryn3vm::CCallFrame& call, const Holder& holder, Read read)
{
    return holder ? DeclaredResult(call, read(*holder)) : Default(call);
}

// Four references from argument 1 on: x, y, width, height.
inline void SetAreaReferences(const ryn3vm::CCallFrame& call, std::int32_t x, std::int32_t y,
                              std::int32_t width, std::int32_t height)
{
    call.SetInt(1, x);
    call.SetInt(2, y);
    call.SetInt(3, width);
    call.SetInt(4, height);
}

inline void SetAreaReferences(const ryn3vm::CCallFrame& call, const common::CRect& area)
{
    SetAreaReferences(call, area.pos.x, area.pos.y, area.size.cx, area.size.cy);
}

template <auto Field>
ScriptValue ModelGet(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    return part ? DeclaredResult(call, part->Model().*Field) : Default(call);
}

// Stores only a different value, so a repeated setter leaves the part as it was.
template <auto Field>
ScriptValue ModelSet(const ryn3vm::CCallFrame& call)
{
    using T = typename FieldOf<decltype(Field)>::Type;
    if (const auto part = PartOf(call)) {
        const T value = ArgumentAs<T>(call, 1);
        if (!(part->Model().*Field == value)) {
            part->Model().*Field = value;
        }
    }
    return Void();
}

template <auto Field>
ScriptValue ModelSetClamped(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        part->Model().*Field = Clamp255(call.Int(1));
    }
    return Void();
}

// Red, green and blue, each clamped to 0-255.
template <auto Field>
ScriptValue ModelSetColor(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        for (std::size_t i = 0; i < 3; ++i) {
            (part->Model().*Field)[i] = Clamp255(call.Int(1 + i));
        }
    }
    return Void();
}

// Four values of one field in argument order, stored unchanged.
template <auto Field>
ScriptValue ModelSetFour(const ryn3vm::CCallFrame& call)
{
    if (const auto part = PartOf(call)) {
        using Element = std::remove_reference_t<decltype((part->Model().*Field)[0])>;
        for (std::size_t i = 0; i < 4; ++i) {
            (part->Model().*Field)[i] = ArgumentAs<Element>(call, 1 + i);
        }
    }
    return Void();
}

template <auto Field, std::size_t Index>
ScriptValue ModelGetAt(const ryn3vm::CCallFrame& call)
{
    const auto part = PartOf(call);
    return part ? DeclaredResult(call, (part->Model().*Field)[Index]) : Default(call);
}

// The word forms of the plain accessors above, which partsgen gives the rows
// whose arguments and result are words: each finds or makes the part, reads or
// stores the field, and never reaches the machine. Argument 0 is the part's
// number, an int; a result is the word of the declared type R.
namespace modelwords {

// Whether the frame reads an argument declared `Declared` into a field of type
// T exactly from its word, whatever the program declared it (an int or an enum
// for an int, any of those or a bool for a bool, a float for a float; see
// ryn3vm::SWordHandler::Fits). A bool the field keeps as a number is not: the
// frame reads the program's int unchanged and its bool as 0 or 1.
template <typename T, typename Declared>
constexpr bool kExact = std::is_same_v<Declared, std::int32_t> ||
                        (std::is_same_v<Declared, bool> && std::is_same_v<T, bool>) ||
                        (std::is_same_v<Declared, float> && std::is_same_v<T, float>);

// The word as ArgumentAs<T> reads it from the frame, where kExact<T, Declared>.
template <typename T, typename Declared>
T FromWord(std::int32_t word)
{
    static_assert(kExact<T, Declared>);
    if constexpr (std::is_same_v<T, bool>) {
        return word != 0;
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return static_cast<std::uint8_t>(word & 0xFF);
    } else if constexpr (std::is_same_v<T, float>) {
        return std::is_same_v<Declared, float> ? std::bit_cast<float>(word) : static_cast<float>(word);
    } else {
        static_assert(std::is_same_v<T, std::int32_t>);
        return word;
    }
}

// The word of a field's value as the declared result R, as DeclaredResult makes it.
template <typename R, typename T>
std::uint32_t ResultWord(const T& value)
{
    if constexpr (std::is_same_v<R, bool>) {
        return value != 0 ? 1u : 0u;
    } else if constexpr (std::is_same_v<R, float>) {
        return std::bit_cast<std::uint32_t>(static_cast<float>(value));
    } else {
        static_assert(std::is_same_v<R, std::int32_t>);
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
    }
}

// The declared default of a function answering a word.
inline std::uint32_t DefaultWord(int number)
{
    return PartsEngineDefault(number).value;
}

template <auto Field, typename R, int Number>
std::uint32_t Get(const std::int32_t* words)
{
    const CCalledPart part(words[0]);
    return part ? ResultWord<R>(part->Model().*Field) : DefaultWord(Number);
}

template <auto Field, std::size_t Index, typename R, int Number>
std::uint32_t GetAt(const std::int32_t* words)
{
    const CCalledPart part(words[0]);
    return part ? ResultWord<R>((part->Model().*Field)[Index]) : DefaultWord(Number);
}

template <auto Field, typename Declared>
std::uint32_t Set(const std::int32_t* words)
{
    using T = typename FieldOf<decltype(Field)>::Type;
    if (const CCalledPart part(words[0]); part) {
        const T value = FromWord<T, Declared>(words[1]);
        if (!(part->Model().*Field == value)) {
            part->Model().*Field = value;
        }
    }
    return 0;
}

template <auto Field, typename Declared>
std::uint32_t SetClamped(const std::int32_t* words)
{
    if (const CCalledPart part(words[0]); part) {
        part->Model().*Field = Clamp255(FromWord<std::int32_t, Declared>(words[1]));
    }
    return 0;
}

template <auto Field, typename Declared>
std::uint32_t SetColor(const std::int32_t* words)
{
    if (const CCalledPart part(words[0]); part) {
        for (std::size_t i = 0; i < 3; ++i) {
            (part->Model().*Field)[i] = Clamp255(FromWord<std::int32_t, Declared>(words[1 + i]));
        }
    }
    return 0;
}

template <typename Field>
using ElementOf = std::remove_cvref_t<decltype(std::declval<typename FieldOf<Field>::Type>()[0])>;

template <auto Field, typename Declared>
std::uint32_t SetFour(const std::int32_t* words)
{
    if (const CCalledPart part(words[0]); part) {
        for (std::size_t i = 0; i < 4; ++i) {
            (part->Model().*Field)[i] = FromWord<ElementOf<decltype(Field)>, Declared>(words[1 + i]);
        }
    }
    return 0;
}

// The word form of a handler of the result R and the arguments A.
template <ryn3vm::WordHandler kHandler, typename R, typename... A>
inline constexpr ryn3vm::SWordHandler kForm = {kHandler,
                                               sizeof...(A),
                                               {ryn3vm::plainhandler::kType<A>...},
                                               ryn3vm::plainhandler::kType<R>,
                                               ryn3vm::MachineReach::kNever};

}  // namespace modelwords

// The word forms partsgen names in the table, one per binding; null where the
// frame reads an argument otherwise than from its word (modelwords::kExact).
template <auto Field, typename R, int Number>
consteval const ryn3vm::SWordHandler* ModelGetWordForm()
{
    return &modelwords::kForm<&modelwords::Get<Field, R, Number>, R, std::int32_t>;
}

template <auto Field, std::size_t Index, typename R, int Number>
consteval const ryn3vm::SWordHandler* ModelGetAtWordForm()
{
    return &modelwords::kForm<&modelwords::GetAt<Field, Index, R, Number>, R, std::int32_t>;
}

template <auto Field, typename Declared>
consteval const ryn3vm::SWordHandler* ModelSetWordForm()
{
    if constexpr (modelwords::kExact<typename FieldOf<decltype(Field)>::Type, Declared>) {
        return &modelwords::kForm<&modelwords::Set<Field, Declared>, void, std::int32_t, Declared>;
    } else {
        return nullptr;
    }
}

template <auto Field, typename Declared>
consteval const ryn3vm::SWordHandler* ModelSetClampedWordForm()
{
    if constexpr (modelwords::kExact<std::int32_t, Declared>) {
        return &modelwords::kForm<&modelwords::SetClamped<Field, Declared>, void, std::int32_t, Declared>;
    } else {
        return nullptr;
    }
}

template <auto Field, typename Declared>
consteval const ryn3vm::SWordHandler* ModelSetColorWordForm()
{
    if constexpr (modelwords::kExact<std::int32_t, Declared>) {
        return &modelwords::kForm<&modelwords::SetColor<Field, Declared>, void, std::int32_t, Declared,
                                  Declared, Declared>;
    } else {
        return nullptr;
    }
}

template <auto Field, typename Declared>
consteval const ryn3vm::SWordHandler* ModelSetFourWordForm()
{
    if constexpr (modelwords::kExact<modelwords::ElementOf<decltype(Field)>, Declared>) {
        return &modelwords::kForm<&modelwords::SetFour<Field, Declared>, void, std::int32_t, Declared,
                                  Declared, Declared, Declared>;
    } else {
        return nullptr;
    }
}

}  // namespace partsengine::library
