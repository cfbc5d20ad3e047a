// The function lists of the list-driven script libraries ("PartsEngine",
// "LumboEngine"): one row per function, read from a tab-separated file, and the
// texts the build makes from it. A profile says what differs between the lists.
#pragma once

#include <string>
#include <vector>

namespace partsgen {

struct SFunctionRow {
    int number = -1;
    std::string name;
    std::string result;
    // In assembler syntax: "int n, bool on".
    std::string arguments;
    std::string resolver;
    std::string defaultValue;
    std::string binding;
    int line = 0;
};

struct SListProfile {
    // The library's name in programs: "PartsEngine".
    const char* library;
    // The stem of the generated files: "partsengine".
    const char* stem;
    // The list, from the source root, for the texts that name it.
    const char* listPath;
    int count;
    // The word in the library's enum and record names: EPartsResult, SPartsFunctionInfo.
    const char* word;
};

// The profile of a library name; null for a library without a list.
const SListProfile* FindProfile(const std::string& library);
const SListProfile& PartsEngineProfile();

// False with the reasons ("line N: ...") when a row is malformed, a number is
// outside the list's range, missing or given twice, or a binding is unknown.
bool ReadFunctionList(const std::string& text, std::vector<SFunctionRow>& rows,
                      std::vector<std::string>& errors, const SListProfile& profile = PartsEngineProfile());

std::string MakeDispatchTable(const std::vector<SFunctionRow>& rows,
                              const SListProfile& profile = PartsEngineProfile());
std::string MakeHandlerDeclarations(const std::vector<SFunctionRow>& rows,
                                    const SListProfile& profile = PartsEngineProfile());
std::string MakeAssemblerBlock(const std::vector<SFunctionRow>& rows,
                               const SListProfile& profile = PartsEngineProfile());
std::string MakeIndex(const std::vector<SFunctionRow>& rows,
                      const SListProfile& profile = PartsEngineProfile());

}  // namespace partsgen
