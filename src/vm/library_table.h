// The one shape every script library has: a table of its functions (number, name,
// result, arguments, handler) written once, and a call frame that reads arguments
// by position with one rule for a missing or mistyped argument.
//
//   const ryn3vm::SLibraryFunction kFunctions[] = {
//       {0, "Exists", "bool Exists(string name)", &Exists},
//       {1, "Load", "bool Load(int number, string path)", &Load},
//   };
//   const ryn3vm::CLibraryTable kTable("QPAFactory", kFunctions);
//   ScriptValue* Dispatch(ScriptValue* r, int f, std::vector<ScriptArgument>* a)
//   { return kTable.Dispatch(r, f, a); }
//
// A handler reads its arguments through the frame and returns its result; a
// number the table does not hold answers none (type -1). A library's header
// offers its table (`const ryn3vm::CLibraryTable& QPAFactoryLibrary();`) beside its
// dispatcher, so tools can print the assembler blocks and the library index.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/type_codes.h"

class IString;
class IVMArray;
class IVMDelegate;

namespace ryn3vm {

class CLibraryTable;

// The arguments of one call. Reading past the frame or reading a kind the argument
// cannot give answers the default (0, 0.0, false, "", null) and writes one debug
// line naming the library, the function and the position; nothing reads outside
// the frame.
class CCallFrame {
public:
    CCallFrame(const CLibraryTable& table, int function, std::vector<ScriptArgument>* arguments)
        : m_table(table), m_function(function), m_arguments(arguments)
    {
    }

    int Function() const { return m_function; }
    std::size_t Count() const { return m_arguments != nullptr ? m_arguments->size() : 0; }
    bool Has(std::size_t i) const { return i < Count(); }
    // The raw argument, or null past the frame (no debug line).
    const ScriptArgument* At(std::size_t i) const;

    // Inline: nearly every call reads a few of these.
    std::int32_t Int(std::size_t i, std::int32_t fallback = 0) const
    {
        return Has(i) ? (*m_arguments)[i].GetInt() : Missing(i, "int", fallback);
    }
    float Float(std::size_t i, float fallback = 0.0f) const
    {
        return Has(i) ? (*m_arguments)[i].GetFloat() : Missing(i, "float", fallback);
    }
    bool Bool(std::size_t i, bool fallback = false) const
    {
        return Has(i) ? (*m_arguments)[i].GetBool() : Missing(i, "bool", fallback);
    }
    std::string String(std::size_t i, const std::string& fallback = std::string()) const;

    // References to the program's variables; null when absent or not a reference.
    std::int32_t* RefInt(std::size_t i) const;
    float* RefFloat(std::size_t i) const;
    std::int32_t* RefBool(std::size_t i) const;
    // The string page the argument names, declared `ref string` or plain
    // `string` alike; null when absent or when the page is no string page.
    IString* RefString(std::size_t i) const;
    // Page arguments (by value or by reference); null when absent.
    IVMArray* Array(std::size_t i) const;
    IVMDelegate* Delegate(std::size_t i) const;
    // The page number of a struct (or any page) argument, -1 when absent.
    std::int32_t Page(std::size_t i) const;

    // Writes through a reference argument when it is one; false (with the debug
    // line) otherwise.
    bool SetInt(std::size_t i, std::int32_t value) const;
    bool SetFloat(std::size_t i, float value) const;
    bool SetBool(std::size_t i, bool value) const;
    bool SetString(std::size_t i, const std::string& value) const;

    // One debug line "【library】 function N (Name): text".
    void Complain(const std::string& text) const;

private:
    const ScriptArgument* Need(std::size_t i, const char* kind) const;
    template <typename T>
    T Missing(std::size_t i, const char* kind, T fallback) const
    {
        Need(i, kind);
        return fallback;
    }

    const CLibraryTable& m_table;
    int m_function;
    std::vector<ScriptArgument>* m_arguments;
};

using LibraryHandler = ScriptValue (*)(const CCallFrame& call);

// A library whose handlers only compute (arithmetic, a random sequence of its own) and
// never reach the machine (no call back into it, no page, stack or state of it read or
// changed) says so with MachineReach::kNever: the machine then runs their calls of
// word arguments without first making itself ready for a re-entry. A library whose
// handlers may says so of single handlers through their word forms (SWordHandler).
enum class MachineReach : std::uint8_t { kMay, kNever };

// A handler that reads its arguments straight from the machine's words (argument i
// is word i: an int, a float's bits, a bool) and answers its result's word.
using WordHandler = std::uint32_t (*)(const std::int32_t* words);

// The word form of a table's handler and the argument and result types it reads and
// answers (int, float, bool; void for no result).
struct SWordHandler {
    static constexpr std::size_t kMaxArguments = 8;
    WordHandler handler;
    std::uint8_t argumentCount;
    std::uint8_t argumentTypes[kMaxArguments];
    std::uint8_t resultType;
    // kNever: this handler never reaches the machine, whatever its library says of the
    // others, so its calls of word arguments run in place as a kNever library's do.
    MachineReach reach = MachineReach::kMay;

    // Whether an argument the program declared `programType` reaches the frame
    // form of the handler as the same value its word form reads.
    static bool Fits(int handlerType, int programType);
};

struct SLibraryFunction {
    int number;
    // Ours where the library's documentation gives none.
    const char* name;
    // The declaration in assembler syntax: "bool Exists(string name)".
    const char* declaration;
    LibraryHandler handler;
    // Set by PlainFunction for handlers written as plain functions of words.
    const SWordHandler* words = nullptr;
};

// A handler written once as a plain function of ints, floats and bools, whose result
// is one of these or nothing, served both ways: through the call frame as any handler,
// and from the machine's words for a library that never reaches the machine (see
// MachineReach). One table entry:
//
//   std::int32_t Larger(std::int32_t x, std::int32_t y) { return std::max(x, y); }
//   ryn3vm::PlainFunction<&Larger>(0, "Larger", "int Larger(int x, int y)"),
namespace plainhandler {

template <typename T>
constexpr std::uint8_t kType = typecode::kVoid;
template <>
inline constexpr std::uint8_t kType<std::int32_t> = typecode::kInt;
template <>
inline constexpr std::uint8_t kType<float> = typecode::kFloat;
template <>
inline constexpr std::uint8_t kType<bool> = typecode::kBool;

template <typename T>
T FromFrame(const CCallFrame& call, std::size_t i)
{
    if constexpr (std::is_same_v<T, float>) {
        return call.Float(i);
    } else if constexpr (std::is_same_v<T, bool>) {
        return call.Bool(i);
    } else {
        return call.Int(i);
    }
}

template <typename T>
T FromWord(std::int32_t word)
{
    if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<float>(word);
    } else if constexpr (std::is_same_v<T, bool>) {
        return word != 0;
    } else {
        return word;
    }
}

template <typename T>
ScriptValue ToValue(T value)
{
    if constexpr (std::is_same_v<T, float>) {
        return ScriptValue::MakeFloat(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return ScriptValue::MakeBool(value);
    } else {
        return ScriptValue::MakeInt(value);
    }
}

template <typename T>
std::uint32_t ToWord(T value)
{
    if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<std::uint32_t>(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? 1u : 0u;
    } else {
        return static_cast<std::uint32_t>(value);
    }
}

template <auto kFunction>
struct Forms;

template <typename R, typename... A, R (*kFunction)(A...)>
struct Forms<kFunction> {
    static_assert(sizeof...(A) <= SWordHandler::kMaxArguments);
    static_assert(((kType<A> != typecode::kVoid) && ...), "arguments are ints, floats or bools");
    static_assert(std::is_void_v<R> || kType<R> != typecode::kVoid,
                  "the result is an int, float, bool or void");

    static ScriptValue Frame(const CCallFrame& call)
    {
        return FrameOf(call, std::index_sequence_for<A...>{});
    }
    static std::uint32_t Words(const std::int32_t* words)
    {
        return WordsOf(words, std::index_sequence_for<A...>{});
    }

    static constexpr SWordHandler kWords = {&Words, sizeof...(A), {kType<A>...}, kType<R>};
    // The same, for a handler that never reaches the machine in a library whose others may.
    static constexpr SWordHandler kNeverReachingWords = {
        &Words, sizeof...(A), {kType<A>...}, kType<R>, MachineReach::kNever};

private:
    // The arguments are read in order, as a frame's debug lines would come.
    template <std::size_t... I>
    static ScriptValue FrameOf([[maybe_unused]] const CCallFrame& call, std::index_sequence<I...>)
    {
        const std::tuple<A...> arguments{FromFrame<A>(call, I)...};
        if constexpr (std::is_void_v<R>) {
            std::apply(kFunction, arguments);
            return ScriptValue::MakeTyped(typecode::kVoid);
        } else {
            return ToValue<R>(std::apply(kFunction, arguments));
        }
    }
    template <std::size_t... I>
    static std::uint32_t WordsOf([[maybe_unused]] const std::int32_t* words, std::index_sequence<I...>)
    {
        if constexpr (std::is_void_v<R>) {
            kFunction(FromWord<A>(words[I])...);
            return 0;
        } else {
            return ToWord<R>(kFunction(FromWord<A>(words[I])...));
        }
    }
};

}  // namespace plainhandler

template <auto kFunction>
constexpr SLibraryFunction PlainFunction(int number, const char* name, const char* declaration)
{
    using Forms = plainhandler::Forms<kFunction>;
    return {number, name, declaration, &Forms::Frame, &Forms::kWords};
}

class CLibraryTable {
public:
    // The functions need not be in order but their numbers must be distinct.
    CLibraryTable(const char* library, std::span<const SLibraryFunction> functions);

    const char* Name() const { return m_library; }
    std::span<const SLibraryFunction> Functions() const { return m_functions; }
    const SLibraryFunction* Find(int number) const
    {
        return static_cast<std::size_t>(static_cast<unsigned>(number)) < m_byNumber.size()
                   ? m_byNumber[static_cast<unsigned>(number)]
                   : nullptr;
    }

    // The parameters the declaration names.
    static std::size_t CountParameters(const char* declaration);

    // The dispatcher body: runs the handler of `function` and stores its result.
    // A frame shorter than the declaration (no compiled program makes one) answers
    // none with one debug line, so handlers never see one.
    ScriptValue* Dispatch(ScriptValue* result, int function, std::vector<ScriptArgument>* arguments) const;
    // The dispatcher body of a library made from a function list: a frame whose
    // length differs from the declaration comes from a program built against another
    // list, so nothing of it is read; it writes one debug line and answers
    // `failure(function)`. Numbers outside the list answer none.
    ScriptValue* DispatchDeclared(ScriptValue* result, int function, std::vector<ScriptArgument>* arguments,
                                  ScriptValue (*failure)(int function)) const;
    // Runs a handler and stores its result (when `result` is not null); an empty
    // result, as callers pass, is made in place instead of being moved into.
    static void Run(ScriptValue* result, LibraryHandler handler, const CCallFrame& call);
    // The handler that Dispatch (`declared` false) or DispatchDeclared (true) runs
    // for `function` called with `count` arguments; null when it would run none and
    // answer by itself instead.
    LibraryHandler HandlerFor(int function, std::size_t count, bool declared) const;
    // The entry whose handler that is, null as above.
    const SLibraryFunction* EntryFor(int function, std::size_t count, bool declared) const;

    // The ".library NAME" block of the assembler, functions in number order; a gap
    // is filled with "void _unusedN()" so numbers stay in place.
    std::string AssemblerBlock() const;

private:
    const char* m_library;
    std::vector<const SLibraryFunction*> m_byNumber;
    std::vector<std::size_t> m_parameterCounts;
    std::span<const SLibraryFunction> m_functions;
};

using TableDispatcher = ScriptValue* (*)(ScriptValue* result, int function,
                                         std::vector<ScriptArgument>* frame);

// Offers a library's handlers to the machine, whose fast library call then runs the
// handler itself instead of going through the dispatcher, the table's Dispatch and
// Run. `dispatcher` must be the library's dispatcher, whose whole body is
// `table.Dispatch` (`failure` null) or `table.DispatchDeclared` with `failure`.
// One at namespace scope after the table:
//
//   const ryn3vm::CDirectHandlers kDirect(&QPAFactoryDispatch, kTable);
//
class CDirectHandlers {
public:
    CDirectHandlers(TableDispatcher dispatcher, const CLibraryTable& table, bool declared = false,
                    MachineReach reach = MachineReach::kMay);

    // The handler `dispatcher` runs for `function` called with `count` arguments,
    // and its table (and, when asked, whether it may reach the machine); null when
    // the dispatcher offered no table or would run no handler for such a call (it
    // then answers by itself, with its debug line).
    static LibraryHandler Find(TableDispatcher dispatcher, int function, std::size_t count,
                               const CLibraryTable*& table, MachineReach* reach = nullptr);

    struct SFound {
        LibraryHandler handler = nullptr;
        const CLibraryTable* table = nullptr;
        // The library's, or kNever where the handler's word form says it never reaches
        // the machine.
        MachineReach reach = MachineReach::kMay;
        // The handler's word form, offered where the handler never reaches the machine,
        // for a call of exactly the arguments it reads; null otherwise.
        const SWordHandler* words = nullptr;
    };
    static SFound Lookup(TableDispatcher dispatcher, int function, std::size_t count);
};

}  // namespace ryn3vm
