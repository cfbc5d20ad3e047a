/*
 * Carries a script's call into a native library and brings the answer back. The script arguments
 * are turned into 64-bit words by their declared types, the type codes are mapped to the few kinds
 * the foreign call knows, and the raw 64-bit result is pushed on the value stack by the declared
 * return type. Strings, structs and arrays travel as pointers to their page interfaces, so the
 * library works on the pages themselves.
 */
#include "vm/dll_call.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "platform/foreign_call.h"
#include "vm/array_page.h"
#include "vm/page_table.h"
#include "vm/string_page.h"
#include "vm/struct_page.h"
#include "vm/tessel_vm.h"

namespace ryn3vm {

namespace {

// Whatever is not a plain value is passed as a pointer, references to int, float and bool
// included. This has to agree with CallDllFunction, which stores an address in the word for those
// types.
platform::ForeignType ForeignTypeOf(int code)
{
    switch (code) {
        case typecode::kInt:
        case typecode::kBool:
        case typecode::kEnum:
            return platform::ForeignType::Int32;
        case typecode::kFloat:
            return platform::ForeignType::Float;
        case typecode::kVoid:
            return platform::ForeignType::Void;
        default:
            return platform::ForeignType::Pointer;
    }
}

// Going through uintptr_t fills the upper half with zeros where pointers have 32 bits; null
// becomes 0.
std::uint64_t PointerWord(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

}  // namespace

// Makes the call and returns the raw result word. An unsupported result type or a count out of
// range is reported and answered with 0, which a caller cannot tell from a real zero. Otherwise
// words and types must each hold count entries.
std::uint64_t CCallDLL::DynaCall(void* address, int count, const std::uint64_t* words, const int* types,
                                 int resultType)
{
    platform::ForeignType result = platform::ForeignType::Void;
    switch (resultType) {
        case typecode::kVoid:
            break;
        case typecode::kInt:
        case typecode::kBool:
            result = platform::ForeignType::Int32;
            break;
        case typecode::kFloat:
            result = platform::ForeignType::Float;
            break;
        case typecode::kString:
            result = platform::ForeignType::Pointer;
            break;
        default:
            usernotice::Error(
                common::Format("CCallDLL::DynaCall() Couldn't receive result object type [%d]", resultType));
            return 0;
    }
    // Must come before types is read: CallDllFunction passes null arrays along with a count that
    // is too large. It also keeps the fixed array below from overflowing.
    if (count < 0 || count > kMaxDllArguments) {
        usernotice::Error(common::Format("CCallDLL::DynaCall() Couldn't receive number of args [%d]", count));
        return 0;
    }
    platform::ForeignType foreignTypes[kMaxDllArguments];
    for (int k = 0; k < count; ++k) {
        foreignTypes[k] = ForeignTypeOf(types[k]);
    }
    std::uint64_t answer = 0;
    platform::CallForeign(address, result, foreignTypes, words, count, answer);
    return answer;
}

// Returns false only for an argument type it cannot pass, with result set to all ones and no call
// made.
bool CallDllFunction(CTesselVM& vm, const LibraryFunctionDesc& function,
                     const std::vector<ScriptArgument>& frame, std::uint64_t& result)
{
    result = 0;
    // The shorter list decides, so both can be indexed below: three declared types and a frame of
    // two give a count of 2.
    const int count = static_cast<int>(std::min(frame.size(), function.argumentTypes.size()));
    // Leaves the error message to DynaCall, which refuses the count. The answer is still true with
    // a result of 0, so the caller pushes a value of the declared type and the script finds the
    // stack as deep as it expects.
    if (count > kMaxDllArguments) {
        result =
            CCallDLL::DynaCall(function.dllAddress, count, nullptr, nullptr, function.returnType.GetCode());
        return true;
    }
    CPageTable& table = vm.GetPageTable();
    std::uint64_t words[kMaxDllArguments] = {};
    int types[kMaxDllArguments] = {};
    for (int k = 0; k < count; ++k) {
        const ScriptArgument& argument = frame[static_cast<std::size_t>(k)];
        const CObjType& declared = function.argumentTypes[static_cast<std::size_t>(k)];
        types[k] = declared.GetCode();
        std::int32_t page = -1;
        switch (declared.GetCode()) {
            case typecode::kInt:
            case typecode::kEnum:
                // The cast to 32 bits unsigned stops the sign from spreading into the upper half:
                // -1 becomes 0x00000000FFFFFFFF.
                words[k] = static_cast<std::uint32_t>(argument.GetInt());
                break;
            case typecode::kFloat: {
                const float value = argument.GetFloat();
                // The bits are copied, not the value converted: 1.0f travels as 0x3F800000.
                std::uint32_t bits = 0;
                std::memcpy(&bits, &value, sizeof bits);
                words[k] = bits;
                break;
            }
            case typecode::kBool:
                words[k] = argument.GetBool() ? 1 : 0;
                break;
            case typecode::kString:
            case typecode::kRefString: {
                // An argument without a page number reaches the library as a null pointer, here
                // and for structs and arrays.
                IString* text = argument.GetPageNumber(page) ? table.GetStringPage(page) : nullptr;
                words[k] = PointerWord(text);
                break;
            }
            case typecode::kStruct:
            case typecode::kRefStruct:
            case typecode::kRefStructValue: {
                // Held as an interface pointer before it becomes a bare word, because in a class
                // with several bases the address of the interface part can differ from that of the
                // object.
                IVMStruct* object = argument.GetPageNumber(page) ? table.GetStructPage(page) : nullptr;
                words[k] = PointerWord(object);
                break;
            }
            case typecode::kArray:
            case typecode::kRefArray: {
                IVMArray* array = argument.GetPageNumber(page) ? table.GetArrayPage(page) : nullptr;
                words[k] = PointerWord(array);
                break;
            }
            case typecode::kRefInt:
            case typecode::kRefEnum:
                // The library receives the address of the value and can write through it.
                words[k] = PointerWord(argument.GetRefInt());
                break;
            case typecode::kRefFloat:
                words[k] = PointerWord(argument.GetRefFloat());
                break;
            case typecode::kRefBool:
                words[k] = PointerWord(argument.GetRefBool());
                break;
            default:
                vm.ReportInstructionError("CallHll", "対応してない形式のＨＬＬ引数型【 "_sj +
                                                         declared.GetTypeName() + " 】が現れました"_sj);
                result = static_cast<std::uint64_t>(-1);
                return false;
        }
    }
    result = CCallDLL::DynaCall(function.dllAddress, count, words, types, function.returnType.GetCode());
    return true;
}

void CallSharedObjectFunction(CTesselVM& vm, const LibraryDesc& library, const LibraryFunctionDesc& function,
                              const std::vector<ScriptArgument>& frame)
{
    if (function.dllAddress == nullptr) {
        vm.ReportInstructionError(
            "CallHll", common::Format("HLL関数ポインタの取得に失敗しました\nHLL名 = %s\n\nHLL関数名 = %s"_sj,
                                      library.name, function.name));
        return;
    }
    std::uint64_t result = 0;
    // No value is pushed after a failure; the error has been reported already.
    if (!CallDllFunction(vm, function, frame, result)) {
        return;
    }
    memory::CFastIntVector& stack = vm.GetValueStack();
    switch (function.returnType.GetCode()) {
        case typecode::kInt:
        case typecode::kFloat:
        case typecode::kBool:
            // Only the low 32 bits count. A float stays a bit pattern, the form it has on the
            // value stack.
            stack.PushBack(static_cast<std::int32_t>(static_cast<std::uint32_t>(result)));
            break;
        case typecode::kString: {
            // The library keeps its memory; a null address reads as the empty text.
            const char* text = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(result));
            // The stack receives the number of the new string page, not the text.
            stack.PushBack(vm.GetPageTable().CreateStringPage(text != nullptr ? std::string_view(text)
                                                                              : std::string_view()));
            break;
        }
        default:
            break;
    }
}

}  // namespace ryn3vm
