/*
 * Translates Direct3D vertex and pixel shaders, given as byte code or as HLSL source, to GLSL 3.30
 * core. Byte code goes through vkd3d and source through glslang; both yield SPIR-V, which
 * SpirvToGlsl checks against the binding plan, renames and writes out with SPIRV-Cross. The two
 * routes must place registers at the same descriptor bindings, because SpirvToGlsl reads the
 * register back from the binding. Stages are translated in separate calls and meet only through
 * varying names, which come from registers on one route and semantics on the other, so both stages
 * of a pair must take the same route. A shader the plan cannot serve gives false with a reason.
 */
#include "platform/shader_translator.h"

// The packaged glslang is built with its HLSL front end.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>
#include <vkd3d/vkd3d_shader.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace platform::shader {

namespace {

// Where the translation puts each Direct3D register class in SPIR-V's one descriptor set; the GLSL written
// from it carries no bindings, the device binds blocks and samplers by name.
constexpr unsigned kTextureBindingBase = 16;
// Register b2 gets binding 2, t2 gets 18 and s2 gets 34. The ranges stay apart only while
// kConstantRegisters and kTextureRegisters are no larger than 16.
constexpr unsigned kSamplerBindingBase = 32;

std::string Upper(std::string text)
{
    // The cast matters: toupper is undefined for negative values, which a plain char above 127 may
    // have.
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// A semantic as part of a GLSL name: letters, digits and single underscores.
std::string NamePart(const std::string& text)
{
    // A run of other characters shrinks to one underscore, since GLSL reserves names with two in a
    // row: "MY__TEX0" gives "MY_TEX0".
    std::string name;
    for (char c : text) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (plain) {
            name += c;
        } else if (name.empty() || name.back() != '_') {
            name += '_';
        }
    }
    return name;
}

// The index is written even when it is 0, so "TEXCOORD" with index 0 and "TEXCOORD0" end up as the
// same text and the same GLSL name.
std::string SemanticText(const SSemantic& semantic)
{
    return semantic.name + std::to_string(semantic.index);
}

// The semantic a stage input or varying stands for, by its variable; false when it has none.
using SemanticOf = std::function<bool(spvc_compiler, const spvc_reflected_resource&, SSemantic&)>;

// Destroying the context also frees what was made from it: the parsed module, the compiler, the
// resource lists and the GLSL text. Anything that must outlast SpirvToGlsl has to be copied out
// first.
struct SCrossContext {
    spvc_context context = nullptr;
    ~SCrossContext()
    {
        if (context != nullptr) {
            spvc_context_destroy(context);
        }
    }
};

// The result is false in every case, so a caller can record the reason and leave in one return
// statement. It must run while the context is alive, as the error text belongs to it.
bool Failed(spvc_context context, const char* what, std::string& reason)
{
    const char* error = spvc_context_get_last_error_string(context);
    reason = std::string(what) + (error != nullptr && *error != '\0' ? std::string(": ") + error : "");
    return false;
}

// The list is owned by the context. The copy keeps the entries, but the name pointers inside them
// still lead into the context's memory.
std::vector<spvc_reflected_resource> Resources(spvc_resources resources, spvc_resource_type type)
{
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    if (spvc_resources_get_resource_list_for_type(resources, type, &list, &count) != SPVC_SUCCESS) {
        return {};
    }
    return std::vector<spvc_reflected_resource>(list, list + count);
}

// A block cut to fit: the text's declaration of its one array gets the smaller count.
struct SCutBlock {
    // The block name as SpirvToGlsl sets it, because CutBlocks finds the declaration by searching
    // the finished text for it.
    std::string block;
    unsigned count = 0;
};

// Turns the window-origin fragment position into the top-down one every target of the device has: the
// device hands "FragCoordFlip" = (height, -1) while the window is bound and (0, 1) otherwise.
void FlipFragCoord(std::string& text)
{
    // The array sizes count the closing 0, hence the "- 1" wherever the lengths are used below.
    static constexpr char kBuiltIn[] = "gl_FragCoord";
    static constexpr char kOurs[] = "FragCoordTopDown()";
    // A shader that does not read the position stays unchanged and gets no extra uniform.
    if (text.find(kBuiltIn) == std::string::npos) {
        return;
    }
    // The uses are replaced before the helper is inserted. The other way round, the helper's own
    // gl_FragCoord would be replaced too and the function would call itself.
    for (size_t at = text.find(kBuiltIn); at != std::string::npos; at = text.find(kBuiltIn, at)) {
        text.replace(at, sizeof(kBuiltIn) - 1, kOurs);
        at += sizeof(kOurs) - 1;
    }
    // After the directives, which must come first.
    size_t insert = 0;
    // Skips whole lines from the top as long as they start with '#', so the helper lands after
    // #version and in front of the first declaration. With a window 600 high, its formula turns y
    // = 0.5 into 600 - 0.5 = 599.5; with (0, 1) it leaves y at 0.5.
    while (insert < text.size() && text[insert] == '#') {
        const size_t end = text.find('\n', insert);
        insert = end == std::string::npos ? text.size() : end + 1;
    }
    text.insert(insert,
                "uniform vec2 FragCoordFlip;\n"
                "vec4 FragCoordTopDown()\n"
                "{\n"
                "    return vec4(gl_FragCoord.x, FragCoordFlip.x + FragCoordFlip.y * gl_FragCoord.y,"
                " gl_FragCoord.zw);\n"
                "}\n");
}

bool CutBlocks(const std::vector<SCutBlock>& cuts, std::string& text, std::string& reason)
{
    for (const SCutBlock& cut : cuts) {
        // The newline after the name is part of the search, so a block "Foo" does not match a
        // block "FooBar".
        const size_t declaration = text.find("uniform " + cut.block + "\n");
        // Each search starts from the one before and passes npos on, so the single test below
        // covers a missing declaration as well as a missing bracket.
        const size_t open = declaration == std::string::npos ? declaration : text.find('[', declaration);
        const size_t close = open == std::string::npos ? open : text.find(']', open);
        const size_t end = declaration == std::string::npos ? declaration : text.find('}', declaration);
        // A bracket beyond the block's closing brace belongs to some later declaration, and
        // changing that would damage unrelated code.
        if (close == std::string::npos || end == std::string::npos || close > end) {
            reason = "the block " + cut.block + " cannot be cut to the device's size";
            return false;
        }
        // Only the digits between the brackets change: "c[4096]" with a count of 256 becomes
        // "c[256]". If a later cut fails, the earlier ones stay in the text, so callers must go by
        // the return value.
        text.replace(open + 1, close - open - 1, std::to_string(cut.count));
    }
    return true;
}

// SPIR-V of one stage to GLSL 3.30 core as the device takes it.
bool SpirvToGlsl(const uint32_t* words, size_t count, const SBindingPlan& plan,
                 const SemanticOf& inputSemantic, const SemanticOf& varyingSemantic, std::string& glsl,
                 std::string& reason)
{
    // Declared first so that it is destroyed on each return below, including the early ones.
    SCrossContext holder;
    if (spvc_context_create(&holder.context) != SPVC_SUCCESS) {
        reason = "the SPIR-V translator did not start";
        return false;
    }
    spvc_context context = holder.context;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    if (spvc_context_parse_spirv(context, words, count, &ir) != SPVC_SUCCESS) {
        return Failed(context, "the SPIR-V does not parse", reason);
    }
    // The compiler takes the parsed module over, so ir must not be used for anything else after
    // this call.
    if (spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS) {
        return Failed(context, "the SPIR-V has no GLSL", reason);
    }
    spvc_compiler_options options = nullptr;
    if (spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS) {
        return Failed(context, "the translator's options", reason);
    }
    // These settings ask for desktop GLSL without Vulkan syntax. With the 420pack extension off no
    // binding layouts are written, which is why the names set below have to be right.
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    // Direct3D counts instances from 0 in every draw, as gl_InstanceID does.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SUPPORT_NONZERO_BASE_INSTANCE,
                                   SPVC_FALSE);
    // The device's clip control already gives Direct3D's depth range and orientation.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FIXUP_DEPTH_CONVENTION, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_FLIP_VERTEX_Y, SPVC_FALSE);
    if (spvc_compiler_install_compiler_options(compiler, options) != SPVC_SUCCESS) {
        return Failed(context, "the translator's options", reason);
    }
    // The fragment position's origin is the device's own (top left on every target but the window).
    spvc_compiler_unset_execution_mode(compiler, SpvExecutionModeOriginUpperLeft);
    spvc_compiler_unset_execution_mode(compiler, SpvExecutionModeOriginLowerLeft);
    // GLSL 3.30 has no separate textures and samplers, so each pair used together becomes one
    // combined variable. This has to come before the resource list is made, or the new variables
    // would be absent from it.
    if (spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS) {
        return Failed(context, "the textures and samplers do not pair", reason);
    }
    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) {
        return Failed(context, "the shader's resources", reason);
    }
    // These kinds are refused before any renaming, so the caller gets a plain reason instead of a
    // compiler message.
    for (spvc_resource_type refused : {SPVC_RESOURCE_TYPE_STORAGE_BUFFER, SPVC_RESOURCE_TYPE_STORAGE_IMAGE,
                                       SPVC_RESOURCE_TYPE_ATOMIC_COUNTER, SPVC_RESOURCE_TYPE_PUSH_CONSTANT,
                                       SPVC_RESOURCE_TYPE_SUBPASS_INPUT}) {
        if (!Resources(resources, refused).empty()) {
            reason = "it uses unordered-access views or other resources OpenGL 3.3 does not have";
            return false;
        }
    }

    // Constant buffers: the block the engine fills for the register, as an std140 block of the same bytes.
    std::vector<SCutBlock> cuts;
    for (const spvc_reflected_resource& buffer : Resources(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER)) {
        // Both routes put constant buffers at base 0, so the binding is the b register number
        // itself.
        const unsigned binding = spvc_compiler_get_decoration(compiler, buffer.id, SpvDecorationBinding);
        // The range test must come first, since binding is used as an index right after it. An
        // empty name in the plan marks a register without a block.
        if (binding >= kConstantRegisters || plan.blocks[binding].empty()) {
            reason = "constant buffer b" + std::to_string(binding) + " is not one the engine fills for it";
            return false;
        }
        const std::string& block = plan.blocks[binding];
        // In GLSL the type's name becomes the block name, by which a program's blocks are looked
        // up. The variable's name is only the instance name inside the shader, such as "cb2".
        spvc_compiler_set_name(compiler, buffer.base_type_id, block.c_str());
        spvc_compiler_set_name(compiler, buffer.id, ("cb" + std::to_string(binding)).c_str());
        spvc_type type = spvc_compiler_get_type_handle(compiler, buffer.base_type_id);
        size_t size = 0;
        if (spvc_compiler_get_declared_struct_size(compiler, type, &size) != SPVC_SUCCESS) {
            return Failed(context, "a constant buffer's size", reason);
        }
        // A limit of 0 or less switches the size check off for this register.
        const int limit = plan.blockBytes[binding];
        if (limit > 0 && size > static_cast<size_t>(limit)) {
            // One array (Direct3D's registers, or a shader's own array) is cut to what the buffer holds.
            spvc_type member =
                spvc_type_get_num_member_types(type) == 1
                    ? spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(type, 0))
                    : nullptr;
            // Only a block made of a single one-dimensional array can be shortened without moving
            // other members. The stride must be known, and the limit must hold at least one
            // element, so the new count is never 0.
            unsigned stride = 0;
            if (member == nullptr || spvc_type_get_num_array_dimensions(member) != 1 ||
                spvc_compiler_type_struct_member_array_stride(compiler, type, 0, &stride) != SPVC_SUCCESS ||
                stride == 0 || static_cast<unsigned>(limit) < stride) {
                reason = "constant buffer b" + std::to_string(binding) + " holds " + std::to_string(size) +
                         " bytes, more than the engine's " + std::to_string(limit);
                return false;
            }
            // With a stride of 16 and a limit of 4096 the array keeps 256 elements. A remainder is
            // dropped, so a limit of 4100 gives 256 as well. The cut is only noted here, because
            // it is made in the GLSL text after compilation.
            cuts.push_back({block, static_cast<unsigned>(limit) / stride});
        }
    }

    // Textures and samplers: one sampler per texture stage, named by its stage as the device binds them.
    std::map<unsigned, int> stages;
    // Binding 18 is stage 2. The subtraction is unsigned, so a binding below the base wraps to a
    // huge number; the first comparison catches that, and stage means something only when the
    // result is true.
    const auto stageOf = [&](spvc_variable_id image, unsigned& stage) {
        const unsigned binding = spvc_compiler_get_decoration(compiler, image, SpvDecorationBinding);
        stage = binding - kTextureBindingBase;
        return binding >= kTextureBindingBase && stage < static_cast<unsigned>(kTextureRegisters);
    };
    const spvc_combined_image_sampler* combined = nullptr;
    size_t combinedCount = 0;
    if (spvc_compiler_get_combined_image_samplers(compiler, &combined, &combinedCount) != SPVC_SUCCESS) {
        return Failed(context, "the textures and samplers do not pair", reason);
    }
    // Each pair holds the variable to rename and the image whose binding tells the stage. A
    // combined variable made above has no register of its own, so the image has to supply it.
    std::vector<std::pair<spvc_variable_id, spvc_variable_id>> samplers;
    for (size_t i = 0; i < combinedCount; ++i) {
        samplers.emplace_back(combined[i].combined_id, combined[i].image_id);
    }
    // Samplers the shader itself declares combined (the pairs made above are listed among them too).
    for (const spvc_reflected_resource& sampled : Resources(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE)) {
        if (std::none_of(samplers.begin(), samplers.end(),
                         [&](const auto& pair) { return pair.first == sampled.id; })) {
            // A sampler that was already combined in the shader carries its own binding, so it
            // stands in for its image too.
            samplers.emplace_back(sampled.id, sampled.id);
        }
    }
    for (const auto& [variable, image] : samplers) {
        unsigned stage = 0;
        if (!stageOf(image, stage)) {
            reason = "a texture register beyond t" + std::to_string(kTextureRegisters - 1) +
                     ", which has no texture stage";
            return false;
        }
        // The map starts a new stage at 0, so the first pair makes it 1. Reading t0 with both s0
        // and s1 would need two variables for one stage and is refused.
        if (++stages[stage] > 1) {
            reason = "texture t" + std::to_string(stage) + " is sampled with two samplers";
            return false;
        }
        spvc_compiler_set_name(compiler, variable, ("Texture" + std::to_string(stage)).c_str());
    }

    // Vertex inputs by semantic to the declaration's attributes; varyings by a name both stages agree on.
    const auto name = [&](const spvc_reflected_resource& variable, const std::string& text) {
        spvc_compiler_set_name(compiler, variable.id, text.c_str());
    };
    for (const spvc_reflected_resource& input : Resources(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT)) {
        SSemantic semantic;
        if (plan.stage == Stage::Vertex) {
            if (!inputSemantic(compiler, input, semantic)) {
                reason = "a vertex input has no semantic";
                return false;
            }
            // The match needs both name and index, and names are compared exactly, so the plan's
            // attributes must use the same capital letters that the semantic lookups produce.
            const auto found =
                std::find_if(plan.attributes.begin(), plan.attributes.end(), [&](const SSemantic& attribute) {
                    return attribute.name == semantic.name && attribute.index == semantic.index;
                });
            if (found == plan.attributes.end()) {
                reason = "the vertex input " + SemanticText(semantic) + " is not in the vertex declaration";
                return false;
            }
            const spvc_basetype base =
                spvc_type_get_basetype(spvc_compiler_get_type_handle(compiler, input.base_type_id));
            // OpenGL feeds integer and floating-point inputs through different attribute calls, so
            // a mismatch would hand the shader meaningless values; it is refused instead.
            const bool integer = base == SPVC_BASETYPE_INT32 || base == SPVC_BASETYPE_UINT32;
            if (integer != found->integer) {
                reason = "the vertex input " + SemanticText(semantic) + " is read as " +
                         (integer ? "integers" : "floats") + "; the vertex declaration gives " +
                         (found->integer ? "integers" : "floats");
                return false;
            }
            // The location becomes the position in the plan's list, so the third attribute gets
            // location 2. This overwrites the location from the SPIR-V, which inputSemantic may
            // need, so the lookup has to come first.
            spvc_compiler_set_decoration(compiler, input.id, SpvDecorationLocation,
                                         static_cast<unsigned>(found - plan.attributes.begin()));
            name(input, "in_" + NamePart(SemanticText(semantic)));
        } else {
            if (!varyingSemantic(compiler, input, semantic)) {
                reason = "a pixel-shader input has no semantic";
                return false;
            }
            // GLSL 3.30 links varyings by name, so this must be built exactly like the vertex
            // shader's output name below. Semantic TEXCOORD with index 1 gives "vary_TEXCOORD1" on
            // both sides.
            name(input, "vary_" + NamePart(SemanticText(semantic)));
        }
    }
    for (const spvc_reflected_resource& output : Resources(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT)) {
        if (plan.stage == Stage::Vertex) {
            SSemantic semantic;
            if (!varyingSemantic(compiler, output, semantic)) {
                reason = "a vertex-shader output has no semantic";
                return false;
            }
            name(output, "vary_" + NamePart(SemanticText(semantic)));
        } else {
            // A pixel output is named after its location, so the output at location 0 becomes
            // "target0".
            const unsigned location =
                spvc_compiler_get_decoration(compiler, output.id, SpvDecorationLocation);
            name(output, "target" + std::to_string(location));
        }
    }

    const char* text = nullptr;
    if (spvc_compiler_compile(compiler, &text) != SPVC_SUCCESS || text == nullptr) {
        return Failed(context, "no GLSL 3.30 for it", reason);
    }
    // Copied here because the text belongs to the context, which is destroyed on return.
    glsl = text;
    if (plan.stage == Stage::Pixel) {
        FlipFragCoord(glsl);
    }
    // The cuts come last, as the block declarations exist as text only after compilation. With no
    // cuts noted this simply succeeds.
    return CutBlocks(cuts, glsl, reason);
}

// The register a signature's location stands for: Direct3D links the stages by register.
bool RegisterSemantic(spvc_compiler compiler, const spvc_reflected_resource& variable, SSemantic& semantic)
{
    if (!spvc_compiler_has_decoration(compiler, variable.id, SpvDecorationLocation)) {
        return false;
    }
    // Location 3 gives name "R" and index 3, and so the varying "vary_R3".
    semantic.name = "R";
    semantic.index = spvc_compiler_get_decoration(compiler, variable.id, SpvDecorationLocation);
    // Several varyings can share a register, each starting at its own component. Location 3 with
    // component 2 gives "R3C" and index 2, so "vary_R3C2", which keeps it apart from "vary_R3".
    // The name is built first because the next line replaces the location in index.
    if (spvc_compiler_has_decoration(compiler, variable.id, SpvDecorationComponent)) {
        semantic.name = "R" + std::to_string(semantic.index) + "C";
        semantic.index = spvc_compiler_get_decoration(compiler, variable.id, SpvDecorationComponent);
    }
    return true;
}

// HLSL source keeps each variable's semantic as a decoration.
bool DecoratedSemantic(spvc_compiler compiler, const spvc_reflected_resource& variable, SSemantic& semantic)
{
    // The decoration is present because TranslateHlsl turns on glslang's HLSL functionality before
    // parsing.
    const char* text =
        spvc_compiler_get_decoration_string(compiler, variable.id, SpvDecorationHlslSemanticGOOGLE);
    if (text == nullptr || *text == '\0') {
        return false;
    }
    // Parsing again splits the text and puts it in capitals, so "texcoord1" in one stage and
    // "TEXCOORD1" in the other still get the same varying name.
    semantic = ParseSemantic(text);
    return true;
}

// Owns the message text that a vkd3d call leaves in it until the end of the scope. Each call gets
// its own object, since a second call would overwrite the pointer to the first text.
struct SVkd3dMessages {
    char* text = nullptr;
    ~SVkd3dMessages() { std::free(text); }
    std::string Reason(const char* what) const
    {
        std::string reason = what;
        if (text != nullptr && *text != '\0') {
            std::string messages = text;
            // The messages end in line breaks, which are dropped so that the reason can be placed
            // inside other text.
            while (!messages.empty() && (messages.back() == '\n' || messages.back() == '\r')) {
                messages.pop_back();
            }
            reason += ": " + messages;
        }
        return reason;
    }
};

}  // namespace

SSemantic ParseSemantic(const std::string& text)
{
    SSemantic semantic;
    // Walks back over the trailing digits, so "texcoord12" splits into "TEXCOORD" and 12. Digits
    // in the middle of a name stay part of it.
    size_t digits = text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])) != 0) {
        --digits;
    }
    semantic.name = Upper(text.substr(0, digits));
    // Nine digits reach at most 999999999, which fits 32 bits and cannot make stoul throw. With no
    // digits, or with more than nine, the index keeps its default, though the digits are still
    // left out of the name.
    if (digits < text.size() && text.size() - digits <= 9) {
        semantic.index = static_cast<uint32_t>(std::stoul(text.substr(digits)));
    }
    return semantic;
}

bool TranslateByteCode(const uint8_t* code, size_t size, const SBindingPlan& plan, std::string& glsl,
                       std::string& reason)
{
    // Cleared first, so an early failure does not leave an older shader's text with the caller.
    glsl.clear();
    if (code == nullptr || size == 0) {
        reason = "no byte code";
        return false;
    }
    const vkd3d_shader_code source{code, size};
    // The vertex inputs' semantics, by the register each is read from.
    vkd3d_shader_signature inputs{};
    // Only the vertex stage has to match its inputs to a vertex declaration. Pixel inputs are
    // named by register and need no signature.
    bool haveInputs = false;
    if (plan.stage == Stage::Vertex) {
        SVkd3dMessages messages;
        if (vkd3d_shader_parse_input_signature(&source, &inputs, &messages.text) < 0) {
            reason = messages.Reason("the input signature does not read");
            return false;
        }
        haveInputs = true;
    }
    // Frees the signature on each return from here on. It must stay alive until the end, because
    // inputSemantic reads its elements while SpirvToGlsl runs. When parsing fails the function has
    // already returned, so nothing unread is freed.
    struct SSignatureHolder {
        vkd3d_shader_signature* signature;
        bool held;
        ~SSignatureHolder()
        {
            if (held) {
                vkd3d_shader_free_shader_signature(signature);
            }
        }
    } holder{&inputs, haveInputs};

    std::vector<vkd3d_shader_resource_binding> bindings;
    const auto bind = [&](vkd3d_shader_descriptor_type type, unsigned index, unsigned flags,
                          unsigned binding) {
        vkd3d_shader_resource_binding entry{};
        entry.type = type;
        entry.register_space = 0;
        entry.register_index = index;
        entry.shader_visibility = VKD3D_SHADER_VISIBILITY_ALL;
        entry.flags = flags;
        // Descriptor set 0, the binding number, and a count of one descriptor.
        entry.binding = {0, binding, 1};
        bindings.push_back(entry);
    };
    // Every register the plan can serve is offered, whether or not the shader uses it, since the
    // byte code has not been examined yet.
    for (unsigned i = 0; i < kConstantRegisters; ++i) {
        bind(VKD3D_SHADER_DESCRIPTOR_TYPE_CBV, i, VKD3D_SHADER_BINDING_FLAG_BUFFER, i);
    }
    for (unsigned i = 0; i < kTextureRegisters; ++i) {
        // Texture and sampler of one number get separate bindings, 16 apart. SpirvToGlsl pairs
        // them later and takes the stage from the texture's binding.
        bind(VKD3D_SHADER_DESCRIPTOR_TYPE_SRV, i, VKD3D_SHADER_BINDING_FLAG_IMAGE, kTextureBindingBase + i);
        bind(VKD3D_SHADER_DESCRIPTOR_TYPE_SAMPLER, i, VKD3D_SHADER_BINDING_FLAG_IMAGE,
             kSamplerBindingBase + i);
    }
    vkd3d_shader_spirv_target_info target{};
    target.type = VKD3D_SHADER_STRUCTURE_TYPE_SPIRV_TARGET_INFO;
    target.environment = VKD3D_SHADER_SPIRV_ENVIRONMENT_VULKAN_1_0;
    vkd3d_shader_interface_info interface {
    };
    interface.type = VKD3D_SHADER_STRUCTURE_TYPE_INTERFACE_INFO;
    // The structures form a chain from info through interface to target, and vkd3d follows the
    // pointers during the call. All of them, and the bindings vector, must stay unchanged in place
    // until it returns.
    interface.next = &target;
    interface.bindings = bindings.data();
    interface.binding_count = static_cast<unsigned>(bindings.size());
    vkd3d_shader_compile_info info{};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.next = &interface;
    info.source = source;
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_ERROR;
    vkd3d_shader_code spirv{};
    SVkd3dMessages messages;
    // vkd3d reports failure with negative values, so the test is for below zero.
    if (vkd3d_shader_compile(&info, &spirv, &messages.text) < 0) {
        reason = messages.Reason("the byte code does not translate");
        return false;
    }
    // The words are copied so that vkd3d's buffer can be released at once. SpirvToGlsl then works
    // on memory that cleans itself up, whichever way it returns.
    std::vector<uint32_t> words(spirv.size / sizeof(uint32_t));
    if (!words.empty()) {
        std::memcpy(words.data(), spirv.code, words.size() * sizeof(uint32_t));
    }
    vkd3d_shader_free_shader_code(&spirv);

    // For a vertex input the SPIR-V location is the input register, and the signature tells which
    // semantic that register carries. If register 1 is listed as TEXCOORD with index 0, location 1
    // becomes TEXCOORD0 and is looked up in the plan.
    const SemanticOf inputSemantic = [&](spvc_compiler compiler, const spvc_reflected_resource& variable,
                                         SSemantic& semantic) {
        if (!spvc_compiler_has_decoration(compiler, variable.id, SpvDecorationLocation)) {
            return false;
        }
        const unsigned location = spvc_compiler_get_decoration(compiler, variable.id, SpvDecorationLocation);
        for (unsigned i = 0; i < inputs.element_count; ++i) {
            const vkd3d_shader_signature_element& element = inputs.elements[i];
            // Elements with a system value, such as the vertex number, are passed over, because
            // they do not come from the vertex declaration.
            if (element.register_index == location && element.sysval_semantic == VKD3D_SHADER_SV_NONE &&
                element.semantic_name != nullptr) {
                semantic.name = Upper(element.semantic_name);
                semantic.index = element.semantic_index;
                return true;
            }
        }
        return false;
    };
    // Varyings go by register here, so the two stages agree even where their semantic names
    // differ.
    return SpirvToGlsl(words.data(), words.size(), plan, inputSemantic, RegisterSemantic, glsl, reason);
}

bool TranslateHlsl(const std::string& source, const std::string& entryPoint, const SBindingPlan& plan,
                   std::string& glsl, std::string& log)
{
    // The empty part name makes the other overload leave names out, so messages refer to this text
    // by its number.
    return TranslateHlsl(std::vector<SSourcePart>{{std::string(), source}}, entryPoint, plan, glsl, log);
}

bool TranslateHlsl(const std::vector<SSourcePart>& parts, const std::string& entryPoint,
                   const SBindingPlan& plan, std::string& glsl, std::string& log)
{
    glsl.clear();
    // Set up once per process, on the first call; C++ makes this initialisation thread-safe. A
    // failure is remembered too, so later calls report it again without another try.
    static const bool started = glslang::InitializeProcess();
    if (!started) {
        log = "the HLSL compiler did not start";
        return false;
    }
    const EShLanguage language = plan.stage == Stage::Vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(language);
    // glslang counts lines from 1 in every string it is given, and names a string by its number unless
    // every string has a name.
    std::vector<const char*> texts;
    std::vector<int> lengths;
    std::vector<const char*> names;
    // One unnamed part, or an empty list, switches names off for all parts.
    bool named = !parts.empty();
    for (const SSourcePart& part : parts) {
        texts.push_back(part.text.c_str());
        // glslang takes lengths as int, so a longer text is capped at the largest int value. The
        // pointers lead into parts, which must stay unchanged until parsing is done.
        lengths.push_back(static_cast<int>(std::min<size_t>(part.text.size(), 0x7FFFFFFF)));
        names.push_back(part.name.c_str());
        named = named && !part.name.empty();
    }
    const int count = static_cast<int>(texts.size());
    if (named) {
        shader.setStringsWithLengthsAndNames(texts.data(), lengths.data(), names.data(), count);
    } else {
        shader.setStringsWithLengths(texts.data(), lengths.data(), count);
    }
    // The first call sets the entry point's name in the SPIR-V, the second the function to look
    // for in the source. Both are the same here.
    shader.setEntryPoint(entryPoint.c_str());
    shader.setSourceEntryPoint(entryPoint.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Semantics stay on the variables, so that inputs and varyings are matched by them.
    shader.setEnvTargetHlslFunctionality1();
    // Inputs, outputs and resources without explicit numbers get them automatically in mapIO.
    // SpirvToGlsl depends on this, as it reads bindings from the decorations.
    shader.setHlslIoMapping(true);
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
    // These shifts must match the bindings TranslateByteCode sets up: register(b2) becomes 2,
    // register(t2) 18 and register(s2) 34.
    shader.setShiftBinding(glslang::EResUbo, 0);
    shader.setShiftBinding(glslang::EResTexture, kTextureBindingBase);
    shader.setShiftBinding(glslang::EResSampler, kSamplerBindingBase);
    // The HLSL offsets rule lays out constant buffers by Direct3D's packing, so members sit at the
    // bytes where the engine's data has them.
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl |
                                                   EShMsgHlslOffsets | EShMsgHlslLegalization);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        log = shader.getInfoLog();
        return false;
    }
    // glslang requires the shader to outlive the program it is added to. Declaring the program
    // second ensures this, since locals are destroyed in reverse order.
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO works on the linked program, and it has to finish before the SPIR-V is made, or the
    // bindings and locations would not be in it.
    if (!program.link(messages) || !program.mapIO()) {
        log = program.getInfoLog();
        return false;
    }
    std::vector<uint32_t> words;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    // The optimizer stays on because glslang's legalization of HLSL runs as part of it.
    options.disableOptimizer = false;
    options.validate = false;
    glslang::GlslangToSpv(*program.getIntermediate(language), words, &logger, &options);
    // The conversion returns no status, so an empty result is the sign of failure, and the logger
    // holds the explanation.
    if (words.empty()) {
        log = "no SPIR-V: " + logger.getAllMessages();
        return false;
    }
    std::string reason;
    // One lookup serves both roles: for vertex inputs it finds the plan's attribute, and for
    // varyings it gives the shared name.
    if (!SpirvToGlsl(words.data(), words.size(), plan, DecoratedSemantic, DecoratedSemantic, glsl, reason)) {
        log = reason;
        return false;
    }
    return true;
}

}  // namespace platform::shader
