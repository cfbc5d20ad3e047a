/*
 * Builds the plan that tells the shader translator which named block stands behind each
 * constant-buffer register and which attributes a vertex shader reads, then translates with it.
 * Byte code and HLSL source both go through GameShaderPlan, so a path's registers are laid out
 * alike whichever form its shader arrives in. The plan follows from the key's low two bits, the
 * stage and the block limit alone.
 */
#include "graphics/game_shader.h"

#include <algorithm>

#include "graphics/dxbc_container.h"
#include "graphics/mesh_renderer.h"
#include "graphics/mesh_shader_text.h"

namespace graphengined3d11 {

namespace {

using platform::shader::SBindingPlan;
using platform::shader::SSemantic;
using platform::shader::Stage;

// Pairs a constant-buffer register with the renderer buffer whose size its block takes.
struct SBlock {
    int slot;
    CMeshRenderer::Buffer buffer;
};

// The renderer's buffers by register, per path and stage (as PrepareMeshDraw, the shadow-map draw and the
// filters bind them).
constexpr SBlock kMeshVertexBlocks[] = {{0, CMeshRenderer::kSceneConstants},
                                        {1, CMeshRenderer::kDrawConstants},
                                        {2, CMeshRenderer::kBonePalette},
                                        {3, CMeshRenderer::kInstanceConstants}};
constexpr SBlock kMeshPixelBlocks[] = {{0, CMeshRenderer::kPixelConstants}};
// Register 2 has no entry here; the instance matrices sit at register 3, where the mesh path has
// its instance constants.
constexpr SBlock kShadowVertexBlocks[] = {{0, CMeshRenderer::kShadowMatrix},
                                          {1, CMeshRenderer::kShadowBonePalette},
                                          {3, CMeshRenderer::kShadowInstanceMatrices}};
constexpr SBlock kShadowPixelBlocks[] = {{0, CMeshRenderer::kAlphaReference}};
constexpr SBlock kFilterVertexBlocks[] = {{0, CMeshRenderer::kFilterToScreen}};
constexpr SBlock kFilterPixelBlocks[] = {{0, CMeshRenderer::kFilterConstants}};

// The elements of the mesh declaration {1, ..., 10} and of the filters' {0, 4, 6}, in attribute order.
const std::vector<SSemantic>& MeshAttributes()
{
    // The order matters: TEXCOORD 0 is the sixth entry here but the third in the filters' list.
    static const std::vector<SSemantic> attributes = {
        {"POSITION", 0, false},    {"NORMAL", 0, false},     {"TANGENT", 0, false},  {"COLOR", 0, false},
        {"COLOR", 1, false},       {"TEXCOORD", 0, false},   {"TEXCOORD", 1, false}, {"TEXCOORD", 2, false},
        {"BLENDINDICES", 0, true}, {"BLENDWEIGHT", 0, false}};
    return attributes;
}

const std::vector<SSemantic>& FilterAttributes()
{
    static const std::vector<SSemantic> attributes = {
        {"POSITION", 0, false}, {"COLOR", 0, false}, {"TEXCOORD", 0, false}};
    return attributes;
}

// Takes the table by reference so its length is deduced. The plan's stage must be set first,
// because it picks the block names.
template <size_t N>
void Fill(SBindingPlan& plan, const SBlock (&blocks)[N], int maxBlockBytes)
{
    for (const SBlock& block : blocks) {
        // Slot 3 of a vertex plan becomes "VSConstants3".
        plan.blocks[block.slot] = plan.stage == Stage::Vertex ? "VSConstants" + std::to_string(block.slot)
                                                              : "PSConstants" + std::to_string(block.slot);
        const int size = CMeshRenderer::kBufferSizes[block.buffer];
        // A 20000-byte buffer under a limit of 16384 is declared as 16384 bytes; a limit of 0 or
        // less keeps the full size.
        plan.blockBytes[block.slot] = maxBlockBytes > 0 ? std::min(size, maxBlockBytes) : size;
    }
}

}  // namespace

SBindingPlan GameShaderPlan(uint32_t key, bool vertex, int maxBlockBytes)
{
    SBindingPlan plan;
    plan.stage = vertex ? Stage::Vertex : Stage::Pixel;
    // Only the low two bits choose the path, so keys that differ in higher bits get the same plan.
    switch (key & 3) {
        case kFilterShader:
            vertex ? Fill(plan, kFilterVertexBlocks, maxBlockBytes)
                   : Fill(plan, kFilterPixelBlocks, maxBlockBytes);
            if (vertex) {
                plan.attributes = FilterAttributes();
            }
            break;
        case kShadowMapShader:
            vertex ? Fill(plan, kShadowVertexBlocks, maxBlockBytes)
                   : Fill(plan, kShadowPixelBlocks, maxBlockBytes);
            if (vertex) {
                plan.attributes = MeshAttributes();
            }
            break;
        case kMeshShader:
            vertex ? Fill(plan, kMeshVertexBlocks, maxBlockBytes)
                   : Fill(plan, kMeshPixelBlocks, maxBlockBytes);
            if (vertex) {
                plan.attributes = MeshAttributes();
            }
            break;
        // The remaining value yields a plan with its stage set but no blocks or attributes added.
        default:
            break;
    }
    return plan;
}

bool TranslateGameShader(uint32_t key, bool vertex, const std::vector<uint8_t>& entry, int maxBlockBytes,
                         std::string& glsl, std::string& reason)
{
    // Cleared first, so a refusal by the checks below leaves no GLSL from an earlier call.
    glsl.clear();
    // The translation library is handed only what the container check accepted.
    graphengine::dxbc::SShaderView view;
    if (!graphengine::dxbc::ReadDxbc(entry, view, reason)) {
        return false;
    }
    // The plan is built from the requested stage, so byte code of the other stage would be matched
    // with the wrong blocks and attributes.
    if (view.IsVertex() != vertex) {
        reason = vertex ? "a pixel shader where a vertex shader belongs"
                        : "a vertex shader where a pixel shader belongs";
        return false;
    }
    return platform::shader::TranslateByteCode(entry.data(), entry.size(),
                                               GameShaderPlan(key, vertex, maxBlockBytes), glsl, reason);
}

// There is no container to check here; the stage selects both the entry point and the plan.
bool CompileGameShader(uint32_t key, bool vertex, const std::vector<platform::shader::SSourcePart>& source,
                       int maxBlockBytes, std::string& glsl, std::string& log)
{
    return platform::shader::TranslateHlsl(source, vertex ? "vs" : "ps",
                                           GameShaderPlan(key, vertex, maxBlockBytes), glsl, log);
}

}  // namespace graphengined3d11
