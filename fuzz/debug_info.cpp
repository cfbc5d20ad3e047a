// Reads a debug-information file and, when it loads, asks it everything a
// debugger would: positions and lines, records, types and named values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "debugtools/debug_file.h"

namespace {

// Visits the type and its elements recursively and returns the total length of their names. A null
// type adds nothing and ends that branch.
std::size_t WalkType(const IDebugFileObjType* type, int depth)
{
    if (type == nullptr) {
        return 0;
    }
    // The reader bounds the nesting; a deeper type means the bound failed.
    if (depth > debugfile::kMaxTypeDepth) {
        std::abort();
    }
    std::size_t size = type->GetName().size();
    for (int i = 0; i < type->GetElementCount(); ++i) {
        size += WalkType(type->GetElement(i), depth + 1);
    }
    return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    debugfile::CDebugFile file;
    if (!file.LoadImage(data, size)) {
        // A refused image must not leave the object claiming to hold debug information.
        if (file.IsDebugMode()) {
            std::abort();
        }
        return 0;
    }
    std::size_t seen = 0;
    for (std::uint32_t f = 0; f < file.GetFileCount(); ++f) {
        const auto index = static_cast<std::int32_t>(f);
        seen += std::string(file.GetFileName(index)).size();
        // A file may have no text, but a text that is there must end in a zero byte.
        if (IMemory* text = file.GetFileText(index);
            text != nullptr && text->GetData()[text->GetSize() - 1] != 0) {
            std::abort();
        }
        // The line numbers do not depend on the file's length, so lines past its end are asked for
        // too. Each address found is then looked up in the other direction, without comparing the
        // answers.
        for (std::int32_t line = 0; line < 64; ++line) {
            std::uint32_t position = 0;
            if (file.GetLineAddress(index, line, position)) {
                std::int32_t found = 0;
                std::int32_t foundLine = 0;
                file.FindPosition(found, foundLine, position);
            }
        }
        for (std::uint32_t i = 0; i < file.GetVarSourceCount(index); ++i) {
            IDebugFileVarSource* source = file.GetVarSource(index, i);
            seen += WalkType(source->GetType(), 0) + std::string(source->GetName()).size();
        }
    }
    for (std::uint32_t i = 0; i < file.GetFunctionCount(); ++i) {
        IDebugFileFunction* function = file.GetFunction(i);
        // Every listed name must be found again. Only null is a failure, so two functions of one
        // name may resolve to the same entry.
        if (file.FindFunction(function->GetName()) == nullptr) {
            std::abort();
        }
        seen += std::string(function->GetSignature()).size();
    }
    for (std::uint32_t i = 0; i < file.GetStructCount(); ++i) {
        IDebugFileStruct* record = file.GetStruct(i);
        for (std::int32_t m = 0; m < record->GetMethodCount(); ++m) {
            seen += std::string(record->GetMethod(m)->GetSignature()).size();
        }
    }
    // Positions that need not belong to any line, up to the largest value 32 bits can hold.
    for (std::uint32_t position : {0u, 1u, 16u, 0xFFFFFFFFu}) {
        std::int32_t found = 0;
        std::int32_t line = 0;
        file.FindPosition(found, line, position);
    }
    // Reading the sum gives the name walks above a use; an ordinary total returns 0.
    return seen == static_cast<std::size_t>(-1) ? 1 : 0;
}
