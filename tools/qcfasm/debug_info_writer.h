// Writes debug-information files ("<program>.DebugA") from descriptions built in
// code: the assembler writes the current version, tests the older layouts too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qcfasm {

struct DebugType {
    std::int32_t code = -1;
    // Versions below 6 only.
    std::int32_t dimensions = 0;
    std::string name;
    // Versions 6 and above only.
    std::vector<DebugType> elements;
};

struct DebugArgument {
    DebugType type;
    std::string name;
    // 1 adds the extra block of an argument with a default.
    std::int32_t flag = 0;
};

struct DebugFunction {
    std::string name;
    // Versions 5 and above.
    std::string signature;
    // Versions 3 and 4.
    DebugType returnType;
    std::vector<DebugArgument> arguments;
    std::string text;
    std::int32_t value = 0;
};

struct DebugStruct {
    std::string name;
    std::string text;
    std::int32_t value = 0;
    std::vector<DebugFunction> methods;
};

struct DebugVarSource {
    std::int32_t kind = 0;
    std::string name;
    std::int32_t p1 = 0;
    std::int32_t p2 = 0;
    std::int32_t p3 = 0;
    std::int32_t p4 = 0;
    std::int32_t index = 0;
    DebugType type;
    std::int32_t function = -1;
    std::int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
};

struct DebugSourceFile {
    std::string name;
    // One code position per line, -1 for a line without code.
    std::vector<std::int32_t> lines;
    // Without a value no text is stored.
    std::optional<std::string> text;
    std::vector<DebugVarSource> varSources;
};

struct DebugInfo {
    std::int32_t version = 7;
    std::vector<DebugSourceFile> files;
    std::vector<DebugFunction> functions;
    std::vector<DebugStruct> structs;
    // Version 7 and above.
    std::vector<std::pair<std::string, std::int32_t>> intConstants;
    std::vector<std::pair<std::string, float>> floatConstants;
    std::vector<std::pair<std::string, std::string>> stringConstants;
    std::vector<std::pair<std::string, std::int32_t>> boolConstants;
};

// The unpacked body the file's zlib stream holds.
std::vector<std::uint8_t> BuildDebugBody(const DebugInfo& info);
// Tag, version, the sizes and the packed body.
std::vector<std::uint8_t> PackDebugInfo(std::int32_t version, const std::vector<std::uint8_t>& body);
std::vector<std::uint8_t> BuildDebugInfo(const DebugInfo& info);

}  // namespace qcfasm
