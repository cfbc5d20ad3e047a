/*
 * Maps a shader key to GLSL text. The low two bits of the key pick the folder and, with higher
 * bits for filters and skinned shadow maps, the main file; the option bits become constants and
 * defines written ahead of the source. BuiltInMeshShader runs these steps for the built-in files,
 * while ComposeMeshShader alone serves source the caller supplies. The two GLSL tests only
 * classify text and take no key.
 */
#include "graphics/mesh_shader_text.h"

#include <algorithm>
#include <iterator>

#include "base/string_util.h"

namespace graphengined3d11 {

namespace {

// The position is the filter index held in key bits 4-7, so moving an entry changes the file that
// existing keys select. Entry 0 is null because index 0 means no filter.
constexpr const char* kFilterFiles[] = {nullptr,
                                        "ps_bicubic.fx",
                                        "ps_ssao.fx",
                                        "ps_dof.fx",
                                        "ps_shadeoff3.fx",
                                        "ps_shadeoff3w.fx",
                                        "ps_shadeoff5.fx",
                                        "ps_shadeoff5g.fx",
                                        "ps_shadeoff5w.fx",
                                        "ps_shadeoff7.fx",
                                        "ps_shadeoff9.fx",
                                        "ps_shadeoff11.fx",
                                        "ps_shadeoff11w.fx",
                                        "ps_shadeoff15w.fx"};

// One constant taken from the key: the format prints the value, bit is the lowest bit of its field
// and width the number of bits.
struct SOptionLine {
    const char* format;
    int bit;
    int width;
};

// In the order the lines are written.
constexpr SOptionLine kOptionLines[] = {
    {"static int nShadowMode\t\t= %d;\r\n", 20, 1}, {"static int nBumpMode\t\t= %d;\r\n", 17, 2},
    {"static int nSpecularMode\t= %d;\r\n", 22, 1}, {"static int nFog\t\t\t\t= %d;\r\n", 13, 1},
    {"static int nLightMap\t\t= %d;\r\n", 12, 1},   {"static int nZ\t\t\t\t= %d;\r\n", 3, 1},
    {"static int nLighting\t\t= %d;\r\n", 7, 1},    {"static int nSoftFogEdge\t\t= %d;\r\n", 16, 1},
    {"static int TextureLapping\t= %d;\r\n", 5, 2}, {"static int nTexture\t\t\t= %d;\r\n", 4, 1},
    {"static int nDebug\t\t\t= %d;\r\n", 9, 3},     {"static int nVertexOperation\t= %d;\r\n", 14, 1},
    {"static int nEnvMapping\t\t= %d;\r\n", 8, 1},  {"static int SkyDome\t\t\t= %d;\r\n", 15, 1},
    {"static int ZOffset\t\t\t= %d;\r\n", 19, 1},   {"static int Grayscale\t\t\t= %d;\r\n", 21, 1},
    {"static int Edge\t\t\t\t= %d;\r\n", 23, 1},
};

}  // namespace

const char* FilterShaderFile(int index)
{
    return index >= 1 && index < static_cast<int>(std::size(kFilterFiles)) ? kFilterFiles[index] : nullptr;
}

int FilterShaderIndex(const std::string& file)
{
    // Starts at 1, since comparing a string with the null entry 0 is undefined.
    for (int index = 1; index < static_cast<int>(std::size(kFilterFiles)); ++index) {
        if (file == kFilterFiles[index]) {
            return index;
        }
    }
    return 0;
}

const char* MeshShaderFolder(uint32_t key)
{
    switch (key & 3) {
        case kFilterShader:
            return "Filter";
        case kShadowMapShader:
            return "ShadowMap";
        case kMeshShader:
            return "Renderer";
        default:
            return nullptr;
    }
}

std::string MeshShaderMainFile(uint32_t key, bool vertex)
{
    switch (key & 3) {
        case kFilterShader:
            if (vertex) {
                return "vs.fx";
            } else {
                // Bits 4-7 hold the index: key 0x31 gives 3, ps_dof.fx. Indexes 0, 14 and 15 have
                // no file and end as an empty name.
                const char* file = FilterShaderFile(static_cast<int>((key & 0xFF) / 16));
                return file != nullptr ? file : "";
            }
        case kShadowMapShader:
            if (vertex) {
                return (key & kSkinningBit) != 0 ? "vs_shadowmap_blend.fx" : "vs_shadowmap.fx";
            }
            return "ps_shadowmap.fx";
        case kMeshShader:
            return vertex ? "shader_vs.fx" : "shader_ps.fx";
        default:
            return "";
    }
}

std::string GenerateShaderSource(uint32_t key)
{
    std::string text;
    for (const SOptionLine& line : kOptionLines) {
        // Shifts the field down and masks it to its width: for nDebug, at bit 9 with width 3, key
        // 0xA00 gives 5. A zero field still writes its line, so every constant is defined for any
        // key.
        const int value = static_cast<int>((key >> line.bit) & ((1u << line.width) - 1));
        text += common::Format(line.format, value);
    }
    if ((key & kAlphaTestBit) != 0) {
        text += "\r\n#define ALPHATEST\r\n";
    }
    if ((key & kDrawInstancingBit) != 0) {
        text += "\r\n#define DRAWINSTANCING\r\n";
    }
    if ((key & kSoftFogEdgeBit) != 0) {
        text += "\r\n#define SOFTFOGEDGE\r\n";
    }
    return text;
}

std::string ComposeMeshShader(uint32_t key, const std::string& source, int instanceBlocks)
{
    std::string text = kMeshShaderPrologue + GenerateShaderSource(key);
    // A count of 51 writes the define with 51, and 0 or less writes 1; at 64 or more no line is
    // written.
    if (instanceBlocks < kInstanceBlocks) {
        text += common::Format("#define INSTANCE_BLOCKS %d\r\n", std::max(instanceBlocks, 1));
    }
    // The files' own version lines would stand after the prologue, where GLSL allows none.
    size_t start = 0;
    while (start < source.size()) {
        const size_t end = source.find('\n', start);
        const size_t next = end == std::string::npos ? source.size() : end + 1;
        if (source.compare(start, 8, "#version") != 0) {
            text.append(source, start, next - start);
        }
        start = next;
    }
    return text;
}

bool IsGlslSource(const std::string& source)
{
    size_t at = 0;
    while (at < source.size()) {
        const char c = source[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
        } else if (source.compare(at, 2, "//") == 0) {
            const size_t end = source.find('\n', at);
            at = end == std::string::npos ? source.size() : end + 1;
        } else {
            break;
        }
    }
    // For empty or all-comment source, at equals the size, which compare accepts and answers as no
    // match.
    return source.compare(at, 8, "#version") == 0;
}

std::string BuiltInMeshShader(uint32_t key, bool vertex, int instanceBlocks)
{
    const char* folder = MeshShaderFolder(key);
    const std::string file = MeshShaderMainFile(key, vertex);
    std::string output;
    std::string main;
    // The null test on the folder has to come first, because the calls after it make a std::string
    // from it.
    if (folder == nullptr || file.empty() || !BuiltInMeshShaderFile(folder, "shader_vs_output.fx", output) ||
        !BuiltInMeshShaderFile(folder, file, main)) {
        return {};
    }
    // The two texts are joined with nothing between them, so the first has to end in a line break
    // to keep the main file's first line its own.
    return ComposeMeshShader(key, output + main, instanceBlocks);
}

bool IsGlslText(const std::vector<uint8_t>& bytes, std::string& text)
{
    size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == 0) {
        --end;
    }
    if (std::find(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end), uint8_t{0}) !=
        bytes.begin() + static_cast<std::ptrdiff_t>(end)) {
        return false;
    }
    size_t start = 0;
    while (start < end &&
           (bytes[start] == ' ' || bytes[start] == '\t' || bytes[start] == '\r' || bytes[start] == '\n')) {
        ++start;
    }
    static constexpr char kVersion[] = "#version";
    constexpr size_t kVersionLength = sizeof(kVersion) - 1;
    // The length test keeps equal from reading past the text. Comments before the version line are
    // not skipped here, unlike in IsGlslSource, and the caller's text is left untouched on
    // failure.
    if (end - start < kVersionLength ||
        !std::equal(kVersion, kVersion + kVersionLength, bytes.begin() + start)) {
        return false;
    }
    text.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

}  // namespace graphengined3d11
