/*
 * Checks a compiled Direct3D shader container from the outside in and fills an SShaderView with
 * what it declares. ReadDxbc verifies the size, the checksum and the chunk table, reads the
 * program's version, then the signatures, the optional resource definitions and finally the
 * instructions. The order matters: signatures are read for the shader type, declarations are
 * compared with the signatures, and declared slots with the resource definitions. The first thing
 * not accepted ends the reading with false and a text in reason, and the view may then be partly
 * filled. The lookups of SShaderView search the filled view.
 */
#include "graphics/dxbc_container.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace graphengine::dxbc {

// ---- The checksum

namespace {

// MD5's per-step additive constants and rotations (RFC 1321).
constexpr uint32_t kMd5Constants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// Indexed by round and by step modulo 4: step 17 is in round 1 and uses the second entry, 9.
constexpr int kMd5Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Valid for 1 to 31 bits, since a shift by 32 would be undefined; the amounts in kMd5Shifts run
// from 4 to 23.
uint32_t RotateLeft(uint32_t value, int bits)
{
    return value << bits | value >> (32 - bits);
}

// Assembles a little-endian word byte by byte, so neither the alignment of p nor the byte order of
// the machine matters. The caller guarantees four readable bytes.
uint32_t LoadWord(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// One 64-byte block through MD5's compression function.
void Md5Block(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = LoadWord(block + 4 * i);
    }
    // The rounds work on copies, because the old state must still be there to be added at the end.
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];
    for (int i = 0; i < 64; ++i) {
        // Four rounds of 16 steps; each has its own mixing function f and its own order g of
        // visiting the block's words. In round 1, step 16 reads word (5 * 16 + 1) % 16 = 1.
        const int round = i / 16;
        uint32_t f = 0;
        int g = 0;
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                g = i;
                break;
            case 1:
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
                break;
        }
        // Must be computed before the rotation of a, b, c and d below, since it uses all four old
        // values. The additions wrap modulo 2^32, as MD5 requires.
        const uint32_t next = b + RotateLeft(a + f + kMd5Constants[i] + x[g], kMd5Shifts[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding the result to the previous state chains the blocks, so the order in which blocks are
    // passed matters.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// The inverse of LoadWord: the lowest byte goes first, whatever the machine's byte order.
void StoreWord(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace

// Covers the bytes from kChecksumStart to the end, so the checksum field in front of them does not
// enter its own value. Input that is null or too short gives four zeros, which is a result and not
// an error signal.
void ComputeDxbcChecksum(const uint8_t* data, size_t size, uint32_t out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0;
    if (data == nullptr || size < kChecksumStart) {
        return;
    }
    const uint8_t* bytes = data + kChecksumStart;
    const size_t length = size - kChecksumStart;
    // MD5's standard starting state.
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    size_t done = 0;
    // Full blocks go through unchanged MD5. A length of 100 takes one block here and leaves 36
    // bytes for the tail.
    for (; done + 64 <= length; done += 64) {
        Md5Block(state, bytes + done);
    }
    // The tail differs from MD5: the bit count comes first in the last block and (bits / 4) | 1 last.
    const size_t rest = length - done;
    const uint32_t bits = static_cast<uint32_t>(length * 8);
    uint8_t block[64] = {};
    // The tail shares its block with a 4-byte count, the 0x80 marker and a 4-byte closing word,
    // which leaves room for 55 bytes at most. From 56 on, the data and marker fill a block of
    // their own, and the count opens a second one that is otherwise zero.
    if (rest >= 56) {
        std::memcpy(block, bytes + done, rest);
        block[rest] = 0x80;
        Md5Block(state, block);
        std::memset(block, 0, sizeof block);
        StoreWord(block, bits);
    } else {
        // For a length of 100, the count 800 goes into bytes 0-3, the 36 remaining bytes into
        // 4-39, the marker into byte 40, and the closing word is 200 | 1 = 201.
        StoreWord(block, bits);
        std::memcpy(block + 4, bytes + done, rest);
        block[4 + rest] = 0x80;
    }
    // Written last in both cases, into the final four bytes, which the copies above never reach:
    // at most 55 bytes from offset 4, plus the marker, end at byte 59.
    StoreWord(block + 60, (bits >> 2) | 1);
    Md5Block(state, block);
    for (int i = 0; i < 4; ++i) {
        out[i] = state[i];
    }
}

// Tests the magic only, so true does not mean that the container is complete or valid; ReadDxbc
// decides that.
bool LooksLikeDxbc(const uint8_t* data, size_t size)
{
    return data != nullptr && size >= 4 && LoadWord(data) == kTagDxbc;
}

bool LooksLikeDxbc(const std::vector<uint8_t>& bytes)
{
    return LooksLikeDxbc(bytes.data(), bytes.size());
}

// ---- The view

namespace {

// Semantic names in HLSL ignore case, so SV_TARGET equals SV_Target. The casts are needed because
// tolower is undefined for negative char values.
bool SameSemantic(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Several elements may share a register with different components, so a component picks between
// them: with masks 0x3 and 0x4 on register 1, component 2 finds the second. A negative component
// takes the first element on the register, and 4 or more finds nothing.
const SSignatureElement* AtRegister(const std::vector<SSignatureElement>& elements, uint32_t reg,
                                    int component)
{
    for (const SSignatureElement& element : elements) {
        if (element.registerIndex == reg &&
            (component < 0 || (component < 4 && (element.mask >> component & 1)))) {
            return &element;
        }
    }
    return nullptr;
}

// The name and the index must both match: TEXCOORD with index 1 does not find TEXCOORD0. Null when
// there is none.
const SSignatureElement* BySemantic(const std::vector<SSignatureElement>& elements, std::string_view semantic,
                                    uint32_t index)
{
    for (const SSignatureElement& element : elements) {
        if (element.semanticIndex == index && SameSemantic(element.semantic, semantic)) {
            return &element;
        }
    }
    return nullptr;
}

}  // namespace

// The lookups return pointers into the view's own vectors, or null; they are invalid once the view
// is reassigned or its vectors change.
const SSignatureElement* SShaderView::InputAtRegister(uint32_t registerIndex, int component) const
{
    return AtRegister(inputs, registerIndex, component);
}

const SSignatureElement* SShaderView::OutputAtRegister(uint32_t registerIndex, int component) const
{
    return AtRegister(outputs, registerIndex, component);
}

const SSignatureElement* SShaderView::FindInput(std::string_view semantic, uint32_t index) const
{
    return BySemantic(inputs, semantic, index);
}

const SSignatureElement* SShaderView::FindOutput(std::string_view semantic, uint32_t index) const
{
    return BySemantic(outputs, semantic, index);
}

// Returns the first buffer on the slot. A buffer without a binding carries kNoSlot, so it is not
// found by its real position in the shader.
const SConstantBufferInfo* SShaderView::ConstantBufferAt(uint32_t slot) const
{
    for (const SConstantBufferInfo& buffer : constantBuffers) {
        if (buffer.slot == slot) {
            return &buffer;
        }
    }
    return nullptr;
}

// A binding may cover a range of slots, so any slot inside it finds the binding: one at slot 4
// with count 3 answers for 4, 5 and 6. The type must match too, as textures and samplers number
// their slots separately.
const SBinding* SShaderView::BindingAt(uint32_t bindingType, uint32_t slot) const
{
    for (const SBinding& binding : bindings) {
        // Comparing the distance with the count avoids computing slot + count, which could wrap
        // around.
        if (binding.type == bindingType && slot >= binding.slot && slot - binding.slot < binding.count) {
            return &binding;
        }
    }
    return nullptr;
}

// ---- The check

namespace {

// The attribute makes the compiler check the arguments of each call against its format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // Longer messages are cut to 255 characters; vsnprintf always ends the text.
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Turns a tag into readable text for messages, lowest byte first, so 0x43425844 gives DXBC. Bytes
// that cannot be printed become question marks, since a damaged file can hold any value here.
std::string TagName(uint32_t tag)
{
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(tag >> (8 * i));
        name += std::isprint(static_cast<unsigned char>(c)) != 0 ? c : '?';
    }
    return name;
}

// A chunk's data: bounds-checked reads within it.
struct SBlock {
    const uint8_t* data = nullptr;
    size_t size = 0;

    // Written as a subtraction after the first comparison so that huge offsets from the file
    // cannot wrap: in a block of 100 bytes, offset 96 with count 4 passes and offset 97 with count
    // 4 fails.
    bool Has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
    // Neither Word nor Half checks the range; a call of Has that covers the bytes must come first.
    uint32_t Word(size_t offset) const { return LoadWord(data + offset); }
    uint16_t Half(size_t offset) const
    {
        return static_cast<uint16_t>(data[offset] | static_cast<uint16_t>(data[offset + 1]) << 8);
    }
};

// Length of a name without its terminator.
constexpr size_t kMaxName = 255;

// A NUL-terminated name inside the block, of printable characters, not empty.
bool ReadName(const SBlock& block, uint32_t offset, std::string& out)
{
    if (offset >= block.size) {
        return false;
    }
    // One more than the longest name leaves room for the terminator: 255 characters and a NUL are
    // accepted, 256 characters are not. The search also stops at the end of the block.
    const size_t limit = std::min(block.size - offset, kMaxName + 1);
    const void* end = std::memchr(block.data + offset, 0, limit);
    if (end == nullptr) {
        return false;
    }
    out.assign(reinterpret_cast<const char*>(block.data + offset),
               static_cast<const uint8_t*>(end) - (block.data + offset));
    // Only printable names pass, because they are later put into messages and compared as text.
    return !out.empty() && std::all_of(out.begin(), out.end(), [](char c) {
        return std::isprint(static_cast<unsigned char>(c)) != 0;
    });
}

// Two separate ranges are accepted, and the values between them are refused.
bool KnownSystemValue(uint32_t value)
{
    return value <= kSvSampleIndex || (value >= kSvTarget && value <= kSvCoverage);
}

constexpr uint32_t kMaxRegisters = 32;

// x, xy, yz, yzw...: a signature element covers neighbouring components.
bool Contiguous(uint32_t mask)
{
    // Drops the empty components below the first used one; what remains must be an unbroken run of
    // ones. 0x6 (yz) becomes 0x3, and 3 & 4 is 0, so it passes; 0x5 (xz) gives 5 & 6 = 4 and
    // fails. A mask of 0 also passes, so the caller tests for it separately.
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
    }
    return (mask & (mask + 1)) == 0;
}

// A pixel shader's outputs SV_Target, SV_Depth and SV_Coverage are not system values to the compiler: it
// stores 0 for them and tells them by name (the last two on register -1). They are given their values here,
// as Direct3D's reflection gives them.
uint32_t PixelOutputSystemValue(const SSignatureElement& element)
{
    // A value the file does state is kept; the names are consulted only when it is undefined.
    if (element.systemValue != kSvUndefined) {
        return element.systemValue;
    }
    if (SameSemantic(element.semantic, "SV_Target")) {
        return kSvTarget;
    }
    if (SameSemantic(element.semantic, "SV_Depth")) {
        return kSvDepth;
    }
    if (SameSemantic(element.semantic, "SV_Coverage")) {
        return kSvCoverage;
    }
    return kSvUndefined;
}

// Reads an input or output signature chunk: a header of two words, a table of 24-byte elements and
// the names behind it. Each element is checked alone and then against those already accepted, so
// out never holds two that conflict.
bool ReadSignature(const SBlock& block, const char* tag, bool output, bool pixel,
                   std::vector<SSignatureElement>& out, std::string& reason)
{
    out.clear();
    // The second word is the offset of the element table, accepted only when the table follows the
    // header directly.
    if (!block.Has(0, 8) || block.Word(4) != 8) {
        reason = Format("unknown chunk layout: %s", tag);
        return false;
    }
    const uint32_t count = block.Word(0);
    // Bounding the count first keeps the size products below small.
    if (count > kMaxSignatureElements) {
        reason = Format("%s: %u elements", tag, count);
        return false;
    }
    constexpr size_t kElementSize = 24;
    const size_t tableEnd = 8 + kElementSize * count;
    if (!block.Has(8, kElementSize * count)) {
        reason = Format("%s: %u elements past the chunk's %zu bytes", tag, count, block.size);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = 8 + kElementSize * i;
        SSignatureElement element;
        const uint32_t nameOffset = block.Word(at);
        // A name that begins inside the header or the element table would be other data read as
        // text, so it must start at tableEnd or later.
        if (nameOffset < tableEnd || !ReadName(block, nameOffset, element.semantic)) {
            reason = Format("%s: element %u's name at %u is outside the chunk's strings", tag, i, nameOffset);
            return false;
        }
        element.semanticIndex = block.Word(at + 4);
        element.systemValue = block.Word(at + 8);
        element.componentType = block.Word(at + 12);
        element.registerIndex = block.Word(at + 16);
        // The masks are single bytes within the last word of the element.
        element.mask = block.data[at + 20];
        element.readWriteMask = block.data[at + 21];
        // This must come before the checks below: the system value found by name decides whether
        // the element needs a register at all.
        if (output && pixel) {
            element.systemValue = PixelOutputSystemValue(element);
        }
        if (!KnownSystemValue(element.systemValue)) {
            reason = Format("%s: element %u has unknown system value %u", tag, i, element.systemValue);
            return false;
        }
        // An element of no component type crashes the translation.
        if (element.componentType == kComponentUnknown || element.componentType > kComponentFloat) {
            reason = Format("%s: element %u has unknown component type %u", tag, i, element.componentType);
            return false;
        }
        // Depth and coverage outputs have no register (-1).
        const bool noRegister =
            output && (element.systemValue == kSvDepth || element.systemValue == kSvCoverage);
        if (noRegister ? element.registerIndex != 0xFFFFFFFFu : element.registerIndex >= kMaxRegisters) {
            reason = Format("%s: element %u on register %u", tag, i, element.registerIndex);
            return false;
        }
        // An input's components read lie within it; an output's components never written count those
        // outside it too (a float2 output on .xy never writes .zw: 0xC).
        const uint8_t within = output ? 0xF : element.mask;
        if (element.mask == 0 || element.mask > 0xF || (element.readWriteMask & ~within) != 0 ||
            !Contiguous(element.mask)) {
            reason =
                Format("%s: element %u has mask 0x%x and 0x%x", tag, i, element.mask, element.readWriteMask);
            return false;
        }
        // HLSL semantics are told apart by name and index, and both are looked up by the later
        // steps.
        if (element.semanticIndex > 255) {
            reason = Format("%s: element %u has semantic index %u", tag, i, element.semanticIndex);
            return false;
        }
        // Compares with every earlier element, so the cost grows with the square of the count,
        // which kMaxSignatureElements bounds.
        for (const SSignatureElement& other : out) {
            if (other.semanticIndex == element.semanticIndex &&
                SameSemantic(other.semantic, element.semantic)) {
                reason = Format("%s: %s%u twice", tag, element.semantic.c_str(), element.semanticIndex);
                return false;
            }
            // Sharing a register is allowed while the components differ: masks 0x3 and 0xC fit
            // together, 0x3 and 0x6 collide on y. Elements without a register are left out, as
            // they would all seem to share register -1.
            if (!noRegister && other.registerIndex == element.registerIndex &&
                (other.mask & element.mask) != 0) {
                reason = Format("%s: elements overlap on register %u", tag, element.registerIndex);
                return false;
            }
        }
        out.push_back(std::move(element));
    }
    return true;
}

// ---- Resource definitions

constexpr uint32_t kMaxConstantBufferSlots = 14;
// These slot counts also size the tables of SProgramState, so a slot must be compared with them
// before it is used as an index.
constexpr uint32_t kMaxTextureSlots = 128;
constexpr uint32_t kMaxSamplerSlots = 16;
// 4096 registers of 16 bytes, 65536 bytes in all, Direct3D's limit for one constant buffer.
constexpr uint32_t kMaxConstantBufferBytes = 4096 * 16;
constexpr uint32_t kMaxMembers = 256;

// Type and version of the program, taken from its own chunk, that the resource definitions have to
// agree with.
struct SModel {
    ShaderType type = ShaderType::Vertex;
    uint32_t major = 0;
    uint32_t minor = 0;
};

// Reads the RDEF chunk in two passes: the bindings first, then the constant buffers, whose slots
// are found among those bindings by name. The results are appended to view; hasResourceDefinitions
// is set only at the very end, and WalkProgram uses it to decide whether declared slots are
// compared with bindings.
bool ReadResourceDefinitions(const SBlock& block, const SModel& model, SShaderView& view, std::string& reason)
{
    const bool model5 = model.major >= 5;
    // Model 5 adds 32 bytes to the header, from the RD11 tag on.
    const size_t headerSize = model5 ? 60 : 28;
    if (!block.Has(0, headerSize)) {
        reason = "unknown chunk layout: RDEF";
        return false;
    }
    // The longer header states the sizes of its own records. They must equal the sizes used below:
    // 60 for the header, 24 for a buffer, 32 for a binding, 40 for a variable and 36 for a type.
    // Other sizes would make each later record start at the wrong place.
    if (model5 && (block.Word(28) != kTagRd11 || block.Word(32) != 60 || block.Word(36) != 24 ||
                   block.Word(40) != 32 || block.Word(44) != 40 || block.Word(48) != 36)) {
        reason = "unknown chunk layout: RDEF";
        return false;
    }
    const uint32_t target = block.Word(16);
    // Catches definitions that belong to another shader, such as those of a vertex shader beside a
    // pixel program.
    if (target != RdefTarget(model.type, model.major, model.minor)) {
        reason = Format("RDEF: written for target 0x%08x, not this program", target);
        return false;
    }
    // The creator's name is only checked to lie in the chunk and is not kept.
    std::string creator;
    if (!ReadName(block, block.Word(24), creator)) {
        reason = "RDEF: the creator's name is outside the chunk";
        return false;
    }

    // Bindings.
    const uint32_t bindingCount = block.Word(8);
    const uint32_t bindingOffset = block.Word(12);
    constexpr size_t kBindingSize = 32;
    if (bindingCount > kMaxBindings) {
        reason = Format("RDEF: %u bindings", bindingCount);
        return false;
    }
    // With no bindings the offset has no meaning and is not looked at.
    if (bindingCount != 0 &&
        (bindingOffset % 4 != 0 || !block.Has(bindingOffset, kBindingSize * bindingCount))) {
        reason = Format("RDEF: %u bindings at %u past the chunk's %zu bytes", bindingCount, bindingOffset,
                        block.size);
        return false;
    }
    for (uint32_t i = 0; i < bindingCount; ++i) {
        const size_t at = bindingOffset + kBindingSize * i;
        SBinding binding;
        if (!ReadName(block, block.Word(at), binding.name)) {
            reason = Format("RDEF: binding %u's name is outside the chunk", i);
            return false;
        }
        binding.type = block.Word(at + 4);
        binding.returnType = block.Word(at + 8);
        binding.dimension = block.Word(at + 12);
        binding.samples = block.Word(at + 16);
        binding.slot = block.Word(at + 20);
        binding.count = block.Word(at + 24);
        binding.flags = block.Word(at + 28);
        // Each kind of binding has its own number of slots, so the range check below depends on
        // the type.
        uint32_t limit = 0;
        switch (binding.type) {
            case kBindConstantBuffer:
                limit = kMaxConstantBufferSlots;
                break;
            case kBindTextureBuffer:
            case kBindTexture:
                limit = kMaxTextureSlots;
                break;
            case kBindSampler:
                limit = kMaxSamplerSlots;
                break;
            default:
                reason = Format("RDEF: binding %s of unknown type %u", binding.name.c_str(), binding.type);
                return false;
        }
        // Checks the whole range without adding the two numbers: with 128 texture slots, slot 120
        // with count 8 fits and count 9 does not. Testing the slot first keeps the subtraction
        // from wrapping.
        if (binding.count == 0 || binding.slot >= limit || binding.count > limit - binding.slot) {
            reason =
                Format("RDEF: binding %s on slots %u+%u", binding.name.c_str(), binding.slot, binding.count);
            return false;
        }
        // Dimension and return type are checked for textures only; other bindings keep whatever
        // the file states.
        if (binding.type == kBindTexture &&
            (binding.dimension > kDimensionTextureCubeArray || binding.returnType > 8)) {
            reason = Format("RDEF: texture %s of dimension %u and return type %u", binding.name.c_str(),
                            binding.dimension, binding.returnType);
            return false;
        }
        view.bindings.push_back(std::move(binding));
    }

    // Constant-buffer descriptions and their variables.
    const uint32_t bufferCount = block.Word(0);
    const uint32_t bufferOffset = block.Word(4);
    constexpr size_t kBufferSize = 24;
    // Model 5 records are longer, but the fields read here lie at the same offsets in both forms.
    const size_t variableSize = model5 ? 40 : 24;
    const size_t typeSize = model5 ? 36 : 16;
    const size_t memberSize = 12;
    if (bufferCount > kMaxBindings) {
        reason = Format("RDEF: %u constant buffers", bufferCount);
        return false;
    }
    if (bufferCount != 0 && (bufferOffset % 4 != 0 || !block.Has(bufferOffset, kBufferSize * bufferCount))) {
        reason = Format("RDEF: %u constant buffers at %u past the chunk's %zu bytes", bufferCount,
                        bufferOffset, block.size);
        return false;
    }
    // Counts the variables of all buffers together, so that many buffers cannot each bring the
    // full number.
    uint32_t variablesSeen = 0;
    for (uint32_t i = 0; i < bufferCount; ++i) {
        const size_t at = bufferOffset + kBufferSize * i;
        SConstantBufferInfo buffer;
        if (!ReadName(block, block.Word(at), buffer.name)) {
            reason = Format("RDEF: constant buffer %u's name is outside the chunk", i);
            return false;
        }
        const uint32_t variableCount = block.Word(at + 4);
        const uint32_t variableOffset = block.Word(at + 8);
        buffer.size = block.Word(at + 12);
        const uint32_t bufferType = block.Word(at + 20);
        if (bufferType > 1) {
            reason = Format("RDEF: constant buffer %s of unknown kind %u", buffer.name.c_str(), bufferType);
            return false;
        }
        // Constant buffers are made of 16-byte registers, so a size of 40 is refused and 48
        // accepted.
        if (buffer.size % 16 != 0 || buffer.size > kMaxConstantBufferBytes) {
            reason = Format("RDEF: constant buffer %s of %u bytes", buffer.name.c_str(), buffer.size);
            return false;
        }
        // Should this addition wrap, the variable count alone is already over the limit and the
        // condition below still refuses it.
        variablesSeen += variableCount;
        if (variableCount > kMaxVariables || variablesSeen > kMaxVariables) {
            reason = Format("RDEF: constant buffer %s with %u variables", buffer.name.c_str(), variableCount);
            return false;
        }
        if (variableCount != 0 &&
            (variableOffset % 4 != 0 || !block.Has(variableOffset, variableSize * variableCount))) {
            reason = Format("RDEF: constant buffer %s's variables at %u past the chunk's %zu bytes",
                            buffer.name.c_str(), variableOffset, block.size);
            return false;
        }
        for (uint32_t v = 0; v < variableCount; ++v) {
            const size_t vat = variableOffset + variableSize * v;
            SVariable variable;
            if (!ReadName(block, block.Word(vat), variable.name)) {
                reason =
                    Format("RDEF: variable %u of %s has its name outside the chunk", v, buffer.name.c_str());
                return false;
            }
            variable.offset = block.Word(vat + 4);
            variable.size = block.Word(vat + 8);
            variable.flags = block.Word(vat + 12);
            const uint32_t typeOffset = block.Word(vat + 16);
            const uint32_t defaultOffset = block.Word(vat + 20);
            // The variable must end inside its buffer: in one of 64 bytes, offset 48 with size 16
            // fits and size 20 does not. Comparing the offset first keeps the subtraction from
            // wrapping.
            if (variable.offset > buffer.size || variable.size > buffer.size - variable.offset) {
                reason = Format("RDEF: variable %s at %u+%u outside %s's %u bytes", variable.name.c_str(),
                                variable.offset, variable.size, buffer.name.c_str(), buffer.size);
                return false;
            }
            // An offset of 0 means there is no default value. Otherwise its bytes must lie in the
            // chunk, although they are not copied into the view.
            if (defaultOffset != 0 && !block.Has(defaultOffset, variable.size)) {
                reason =
                    Format("RDEF: variable %s's default value is outside the chunk", variable.name.c_str());
                return false;
            }
            // Must pass before the Half and Word reads below, which do no checking of their own.
            if (typeOffset % 2 != 0 || !block.Has(typeOffset, typeSize)) {
                reason = Format("RDEF: variable %s's type is outside the chunk", variable.name.c_str());
                return false;
            }
            variable.typeClass = block.Half(typeOffset);
            variable.type = block.Half(typeOffset + 2);
            variable.rows = block.Half(typeOffset + 4);
            variable.columns = block.Half(typeOffset + 6);
            variable.elements = block.Half(typeOffset + 8);
            const uint16_t members = block.Half(typeOffset + 10);
            const uint32_t memberOffset = block.Word(typeOffset + 12);
            // The limit of four rows and columns applies to classes below 4 only; the others may
            // carry different numbers there.
            if (variable.typeClass > 5 ||
                (variable.typeClass < 4 && (variable.rows > 4 || variable.columns > 4))) {
                reason = Format("RDEF: variable %s of class %u with %u rows and %u columns",
                                variable.name.c_str(), variable.typeClass, variable.rows, variable.columns);
                return false;
            }
            // Members of a structure are checked as a table inside the chunk, but neither read nor
            // kept.
            if (members > kMaxMembers || (members != 0 && !block.Has(memberOffset, memberSize * members))) {
                reason = Format("RDEF: variable %s's %u members are outside the chunk", variable.name.c_str(),
                                members);
                return false;
            }
            // Model 5 types can carry a name; offset 0 means none. It is validated and then
            // dropped.
            if (model5 && block.Word(typeOffset + 32) != 0) {
                std::string typeName;
                if (!ReadName(block, block.Word(typeOffset + 32), typeName)) {
                    reason =
                        Format("RDEF: variable %s's type name is outside the chunk", variable.name.c_str());
                    return false;
                }
            }
            buffer.variables.push_back(std::move(variable));
        }
        // Stays kNoSlot when no binding has the buffer's name.
        buffer.slot = kNoSlot;
        for (const SBinding& binding : view.bindings) {
            // Texture buffers are described in the same list as constant buffers, so both kinds of
            // binding are considered.
            if ((binding.type == kBindConstantBuffer || binding.type == kBindTextureBuffer) &&
                binding.name == buffer.name) {
                buffer.slot = binding.slot;
            }
        }
        // Names must be unique, because the slot was found by name and two buffers would end up
        // with the same one.
        for (const SConstantBufferInfo& other : view.constantBuffers) {
            if (other.name == buffer.name) {
                reason = Format("RDEF: constant buffer %s twice", buffer.name.c_str());
                return false;
            }
        }
        view.constantBuffers.push_back(std::move(buffer));
    }
    view.hasResourceDefinitions = true;
    return true;
}

// ---- The program

enum class Kind : uint8_t { Unknown, Alu, Flow, Declaration, CustomData };

// What the walk needs to know of an opcode: how many operands follow, which of them must be a
// texture or sampler, and where the instruction is allowed. An entry without a name is an opcode
// that is not accepted.
struct SOpcodeInfo {
    const char* name = nullptr;
    Kind kind = Kind::Unknown;
    uint8_t destinations = 0;
    uint8_t sources = 0;
    uint8_t model = 40;  // the first model that has it: 40, 41 or 50
    bool pixelOnly = false;
    int8_t resource = -1;  // the source that must be a texture (tN), -1 none
    int8_t sampler = -1;   // the source that must be a sampler (sN), -1 none
};

// One more than the highest opcode in the table, 205.
constexpr uint32_t kOpcodeCount = 206;

// Built on the first call and shared afterwards; C++ makes the initialization of a local static
// happen once even with several threads. Entries not assigned keep a null name. A wrong operand
// count here would make the walk refuse correct programs, since the operands must fill each
// instruction exactly.
const std::array<SOpcodeInfo, kOpcodeCount>& OpcodeTable()
{
    static const std::array<SOpcodeInfo, kOpcodeCount> table = [] {
        std::array<SOpcodeInfo, kOpcodeCount> t{};
        auto alu = [&t](uint32_t op, const char* name, uint8_t d, uint8_t s, uint8_t model = 40,
                        bool pixel = false) {
            t[op] = SOpcodeInfo{name, Kind::Alu, d, s, model, pixel, -1, -1};
        };
        // Texture instructions have one destination; resource and sampler are positions among the
        // sources, counted from 0. For sample, source 0 is the coordinate, 1 the texture and 2 the
        // sampler.
        auto tex = [&t](uint32_t op, const char* name, uint8_t s, int8_t resource, int8_t sampler,
                        uint8_t model = 40, bool pixel = false) {
            t[op] = SOpcodeInfo{name, Kind::Alu, 1, s, model, pixel, resource, sampler};
        };
        // Flow instructions have no destination, only conditions or labels as sources.
        auto flow = [&t](uint32_t op, const char* name, uint8_t s, bool pixel = false) {
            t[op] = SOpcodeInfo{name, Kind::Flow, 0, s, 40, pixel, -1, -1};
        };
        // Declarations carry no operand counts, because Declare reads each form itself.
        auto dcl = [&t](uint32_t op, const char* name) {
            t[op] = SOpcodeInfo{name, Kind::Declaration, 0, 0, 40, false, -1, -1};
        };
        alu(0, "add", 1, 2);
        alu(1, "and", 1, 2);
        flow(2, "break", 0);
        flow(3, "breakc", 1);
        flow(6, "case", 1);
        flow(7, "continue", 0);
        flow(8, "continuec", 1);
        flow(10, "default", 0);
        alu(11, "deriv_rtx", 1, 1, 40, true);
        alu(12, "deriv_rty", 1, 1, 40, true);
        flow(13, "discard", 1, true);
        alu(14, "div", 1, 2);
        alu(15, "dp2", 1, 2);
        alu(16, "dp3", 1, 2);
        alu(17, "dp4", 1, 2);
        flow(18, "else", 0);
        flow(21, "endif", 0);
        flow(22, "endloop", 0);
        flow(23, "endswitch", 0);
        alu(24, "eq", 1, 2);
        alu(25, "exp", 1, 1);
        alu(26, "frc", 1, 1);
        alu(27, "ftoi", 1, 1);
        alu(28, "ftou", 1, 1);
        alu(29, "ge", 1, 2);
        alu(30, "iadd", 1, 2);
        flow(31, "if", 1);
        alu(32, "ieq", 1, 2);
        alu(33, "ige", 1, 2);
        alu(34, "ilt", 1, 2);
        alu(35, "imad", 1, 3);
        alu(36, "imax", 1, 2);
        alu(37, "imin", 1, 2);
        // Two destinations, as for sincos, udiv and swapc. For these the walk accepts the null
        // register in place of a result.
        alu(38, "imul", 2, 2);
        alu(39, "ine", 1, 2);
        alu(40, "ineg", 1, 1);
        alu(41, "ishl", 1, 2);
        alu(42, "ishr", 1, 2);
        alu(43, "itof", 1, 1);
        tex(45, "ld", 2, 1, -1);
        tex(46, "ld_ms", 3, 1, -1);
        alu(47, "log", 1, 1);
        flow(48, "loop", 0);
        alu(49, "lt", 1, 2);
        alu(50, "mad", 1, 3);
        alu(51, "min", 1, 2);
        alu(52, "max", 1, 2);
        // Has no fixed operand count: the walk takes its length from the second word and checks it
        // apart from ordinary instructions.
        t[53] = SOpcodeInfo{"dcl_immediateConstantBuffer", Kind::CustomData, 0, 0, 40, false, -1, -1};
        alu(54, "mov", 1, 1);
        alu(55, "movc", 1, 3);
        alu(56, "mul", 1, 2);
        alu(57, "ne", 1, 2);
        flow(58, "nop", 0);
        alu(59, "not", 1, 1);
        alu(60, "or", 1, 2);
        tex(61, "resinfo", 2, 1, -1);
        flow(62, "ret", 0);
        flow(63, "retc", 1);
        alu(64, "round_ne", 1, 1);
        alu(65, "round_ni", 1, 1);
        alu(66, "round_pi", 1, 1);
        alu(67, "round_z", 1, 1);
        alu(68, "rsq", 1, 1);
        tex(69, "sample", 3, 1, 2, 40, true);
        tex(70, "sample_c", 4, 1, 2, 40, true);
        tex(71, "sample_c_lz", 4, 1, 2);
        tex(72, "sample_l", 4, 1, 2);
        tex(73, "sample_d", 5, 1, 2);
        tex(74, "sample_b", 4, 1, 2, 40, true);
        alu(75, "sqrt", 1, 1);
        flow(76, "switch", 1);
        alu(77, "sincos", 2, 1);
        alu(78, "udiv", 2, 2);
        alu(79, "ult", 1, 2);
        alu(80, "uge", 1, 2);
        alu(83, "umax", 1, 2);
        alu(84, "umin", 1, 2);
        alu(85, "ushr", 1, 2);
        alu(86, "utof", 1, 1);
        alu(87, "xor", 1, 2);
        dcl(88, "dcl_resource");
        dcl(89, "dcl_constantbuffer");
        dcl(90, "dcl_sampler");
        dcl(95, "dcl_input");
        dcl(96, "dcl_input_sgv");
        dcl(97, "dcl_input_siv");
        dcl(98, "dcl_input_ps");
        dcl(99, "dcl_input_ps_sgv");
        dcl(100, "dcl_input_ps_siv");
        dcl(101, "dcl_output");
        dcl(102, "dcl_output_sgv");
        dcl(103, "dcl_output_siv");
        dcl(104, "dcl_temps");
        dcl(105, "dcl_indexableTemp");
        dcl(106, "dcl_globalFlags");
        // Model 4.1 (107 is reserved).
        tex(108, "lod", 3, 1, 2, 41, true);
        tex(109, "gather4", 3, 1, 2, 41);
        tex(110, "sample_pos", 2, 0, -1, 41);
        tex(111, "sample_info", 1, 0, -1, 41);
        // Model 5.0 (112 is reserved; 113-121 belong to other stages, interfaces and buffers). What the
        // translation library does not know is left out: umul, umad, uaddc, usubb, eval_snapped.
        alu(122, "deriv_rtx_coarse", 1, 1, 50, true);
        alu(123, "deriv_rtx_fine", 1, 1, 50, true);
        alu(124, "deriv_rty_coarse", 1, 1, 50, true);
        alu(125, "deriv_rty_fine", 1, 1, 50, true);
        tex(126, "gather4_c", 4, 1, 2, 50);
        // The programmable offset takes source 1, which moves the texture to 2 and the sampler to
        // 3.
        tex(127, "gather4_po", 4, 2, 3, 50);
        tex(128, "gather4_po_c", 5, 2, 3, 50);
        alu(129, "rcp", 1, 1, 50);
        alu(130, "f32tof16", 1, 1, 50);
        alu(131, "f16tof32", 1, 1, 50);
        alu(134, "countbits", 1, 1, 50);
        alu(135, "firstbit_hi", 1, 1, 50);
        alu(136, "firstbit_lo", 1, 1, 50);
        alu(137, "firstbit_shi", 1, 1, 50);
        alu(138, "ubfe", 1, 3, 50);
        alu(139, "ibfe", 1, 3, 50);
        alu(140, "bfi", 1, 4, 50);
        alu(141, "bfrev", 1, 1, 50);
        alu(142, "swapc", 2, 3, 50);
        alu(204, "eval_sample_index", 1, 2, 50, true);
        alu(205, "eval_centroid", 1, 1, 50, true);
        return t;
    }();
    return table;
}

// Null for numbers past the table and for gaps inside it, such as 44, so callers treat both as
// unknown.
const SOpcodeInfo* FindOpcode(uint32_t opcode)
{
    if (opcode >= kOpcodeCount || OpcodeTable()[opcode].name == nullptr) {
        return nullptr;
    }
    return &OpcodeTable()[opcode];
}

// Operand types (D3D10_SB_OPERAND_TYPE) the check knows.
enum : uint32_t {
    kRegTemp = 0,
    kRegInput = 1,
    kRegOutput = 2,
    kRegIndexableTemp = 3,
    kRegImmediate32 = 4,
    kRegSampler = 6,
    kRegResource = 7,
    kRegConstantBuffer = 8,
    kRegImmediateConstantBuffer = 9,
    kRegOutputDepth = 12,
    kRegNull = 13,
};

// One decoded operand. mask holds the components a destination writes, read those a source takes,
// and which of the two is filled depends on selection. The values of an immediate are skipped and
// not stored.
struct SOperand {
    uint32_t type = 0;
    uint32_t components = 0;  // 0, 1 or 4
    uint32_t selection = 0;   // 0 mask, 1 swizzle, 2 select1 (4 components)
    uint32_t mask = 0;
    uint32_t read = 0;
    uint32_t dimension = 0;
    uint32_t index[3] = {};
    // With a relative index, index holds only the constant part; the register added at run time is
    // in relativeTemp.
    bool relative[3] = {};
    uint32_t relativeTemp[3] = {};  // the temporary register of a relative index
    bool modified = false;
};

constexpr size_t kMaxTemps = 4096;
constexpr uint32_t kMaxIndexableTemps = 4096;
constexpr uint32_t kMaxImmediateVectors = 4096;
// Counts open if, loop and switch blocks together.
constexpr size_t kMaxNesting = 64;
constexpr size_t kMaxInstructionWords = 31;

// The program's words and where the walk is.
struct SWalk {
    const uint8_t* data = nullptr;
    size_t words = 0;
    // The index counts words, not bytes, and is not checked; callers compare it with the program's
    // or the instruction's end first.
    uint32_t Word(size_t i) const { return LoadWord(data + 4 * i); }
};

// Decodes the operand at word at and moves at behind it, never past end. It judges the encoding
// only; whether the register exists is left to CheckRegister. It calls itself for the register of
// a relative index, with nested set, so the recursion goes one level deep.
bool ReadOperand(const SWalk& walk, size_t end, size_t& at, bool nested, SOperand& op, std::string& why)
{
    if (at >= end) {
        why = "an operand runs past its instruction";
        return false;
    }
    // All fields come from this one word. 0x00100012 has component code 2 (four components),
    // selection 0 (a mask), mask 1 (x), type 0 (temporary) and one index, whose value is the next
    // word.
    const uint32_t token = walk.Word(at++);
    const uint32_t count = token & 3;
    if (count == 3) {
        why = "an operand of N components";
        return false;
    }
    // The code 2 stands for four components; 0 and 1 stand for themselves.
    op.components = count == 2 ? 4 : count;
    op.selection = token >> 2 & 3;
    if (op.components == 4 && op.selection == 3) {
        why = "an operand of unknown component selection";
        return false;
    }
    op.mask = op.selection == 0 ? (token >> 4 & 0xF) : 0;
    // The components a source reads: those its swizzle names, or the one it selects.
    if (op.selection == 1) {
        // Each of the four positions names a component in two bits. The identity swizzle 0xE4
        // gives 0xF, while xxxx gives just 0x1, so a scalar read does not demand y, z and w of the
        // register.
        for (int i = 0; i < 4; ++i) {
            op.read |= 1u << (token >> (4 + 2 * i) & 3);
        }
    } else if (op.selection == 2) {
        op.read = 1u << (token >> 4 & 3);
    }
    op.type = token >> 12 & 0xFF;
    op.dimension = token >> 20 & 3;
    // The top bit announces one more word, which comes before the indices and must be consumed
    // here for them to be read from the right place.
    if ((token >> 31) != 0) {
        if (at >= end) {
            why = "an operand runs past its instruction";
            return false;
        }
        const uint32_t ext = walk.Word(at++);
        const uint32_t modifier = ext >> 6 & 0xFF;
        // Type 1 (modifier): negate/abs in bits 6-13, minimum precision in 14-16, non-uniform in 17. The
        // format defines no second one (bit 31), and the translation library reads only one.
        if ((ext & 0x3F) != 1 || modifier > 3 || (ext >> 14 & 7) > 5 || (ext & 0xFFFC0000u) != 0) {
            why = Format("an unknown operand extension 0x%08x", ext);
            return false;
        }
        op.modified = modifier != 0;
    }
    // The values of an immediate follow directly, one word per component, and there are no
    // indices, so reading ends here.
    if (op.type == kRegImmediate32) {
        if (op.dimension != 0 || op.components == 0) {
            why = "a malformed immediate";
            return false;
        }
        if (end - at < op.components) {
            why = "an immediate runs past its instruction";
            return false;
        }
        at += op.components;
        return true;
    }
    if (op.dimension == 3) {
        why = "an operand of three indices";
        return false;
    }
    for (uint32_t i = 0; i < op.dimension; ++i) {
        // Three bits for each index, from bit 22 up. 0 is a constant word, 2 a register alone, 3 a
        // constant plus a register; 64-bit constants are refused.
        const uint32_t representation = token >> (22 + 3 * i) & 7;
        if (representation != 0 && representation != 2 && representation != 3) {
            why = Format("an operand index of representation %u", representation);
            return false;
        }
        // Register-only indices keep a constant part of 0.
        if (representation != 2) {
            if (at >= end) {
                why = "an operand index runs past its instruction";
                return false;
            }
            op.index[i] = walk.Word(at++);
        }
        // For cb0[r1.x + 4], the word 4 has been read above and the operand for r1.x follows now.
        if (representation != 0) {
            if (nested) {
                why = "a relative index inside a relative index";
                return false;
            }
            SOperand relative;
            if (!ReadOperand(walk, end, at, true, relative, why)) {
                return false;
            }
            // The address must be a single number, which only the select-one form of a
            // four-component register gives.
            const bool oneComponent = relative.components == 4 && relative.selection == 2;
            if (relative.type != kRegTemp || relative.dimension != 1 || !oneComponent || relative.modified) {
                why = "a relative index that is not one component of a temporary register";
                return false;
            }
            op.relative[i] = true;
            op.relativeTemp[i] = relative.index[0];
        }
    }
    return true;
}

// What the declarations have established so far. Declare fills it, and CheckRegister holds each
// operand of the code against it; that works because the walk refuses declarations once code has
// begun.
struct SProgramState {
    uint32_t temps = 0;
    bool tempsDeclared = false;
    std::vector<std::pair<uint32_t, uint32_t>> indexableTemps;  // register, size
    // Registers of all indexable arrays together; 64 bits wide so that adding unchecked sizes from
    // the file cannot wrap.
    uint64_t indexableTotal = 0;
    // Declared components of each register as a mask; 0 means not declared.
    uint8_t inputs[kMaxRegisters] = {};
    uint8_t outputs[kMaxRegisters] = {};
    bool depthOutput = false;
    // Declared size in registers, or -1 when the slot is not declared; 0 cannot serve for that, as
    // Declare accepts a buffer of size 0.
    int32_t constantBuffers[kMaxConstantBufferSlots];
    bool samplers[kMaxSamplerSlots] = {};
    uint8_t textures[kMaxTextureSlots] = {};  // the declared dimension, 0 when not declared
    // The number of vectors in the immediate constant buffer, or -1 while none has been seen.
    int64_t immediateVectors = -1;
    bool globalFlags = false;
    SProgramState() { std::fill(std::begin(constantBuffers), std::end(constantBuffers), -1); }
};

// The register an operand names is declared, and its indices are in range.
bool CheckRegister(const SOperand& op, const SProgramState& state, bool destination, bool pixel,
                   std::string& why)
{
    // Registers used as addresses are checked before the type is looked at, so this holds for
    // every kind of operand.
    for (uint32_t i = 0; i < op.dimension && i < 3; ++i) {
        if (op.relative[i] && op.relativeTemp[i] >= state.temps) {
            why = Format("r%u beyond the %u temporary registers declared", op.relativeTemp[i], state.temps);
            return false;
        }
    }
    auto dimensionIs = [&](uint32_t dimension) {
        if (op.dimension != dimension) {
            why = Format("an operand of type %u with %u indices", op.type, op.dimension);
            return false;
        }
        return true;
    };
    // Called for index 0 of most types: the register number must be constant, while the second
    // index of x2[r0.x] or cb1[r0.x + 3] may be relative.
    auto immediateIndex = [&](uint32_t i) {
        if (op.relative[i]) {
            why = Format("a relative index on an operand of type %u", op.type);
            return false;
        }
        return true;
    };
    switch (op.type) {
        case kRegTemp:
            if (!dimensionIs(1) || !immediateIndex(0)) {
                return false;
            }
            // Declaring four temporaries allows r0 to r3.
            if (op.index[0] >= state.temps) {
                why = Format("r%u beyond the %u temporary registers declared", op.index[0], state.temps);
                return false;
            }
            return true;
        case kRegInput:
            if (!dimensionIs(1) || !immediateIndex(0)) {
                return false;
            }
            // The index is compared with the table size before the table is read. Inputs can only
            // be read, so a destination here is refused as well.
            if (destination || op.index[0] >= kMaxRegisters || state.inputs[op.index[0]] == 0) {
                why = Format("v%u %s", op.index[0], destination ? "written" : "not declared");
                return false;
            }
            // Only components that were declared may be read: with v1.xy declared (0x3), the
            // swizzle xyzx reads 0x7 and fails on z.
            if ((op.read & ~static_cast<uint32_t>(state.inputs[op.index[0]])) != 0) {
                why = Format("v%u read in components not declared", op.index[0]);
                return false;
            }
            return true;
        case kRegOutput:
            if (!dimensionIs(1) || !immediateIndex(0)) {
                return false;
            }
            // The opposite of inputs: outputs can only be written.
            if (!destination || op.index[0] >= kMaxRegisters || state.outputs[op.index[0]] == 0) {
                why = Format("o%u %s", op.index[0], destination ? "not declared" : "read");
                return false;
            }
            return true;
        case kRegIndexableTemp: {
            if (!dimensionIs(2) || !immediateIndex(0)) {
                return false;
            }
            for (const auto& [reg, size] : state.indexableTemps) {
                if (reg == op.index[0]) {
                    // A relative index is known only at run time, so just constant ones are
                    // compared with the array's size.
                    if (!op.relative[1] && op.index[1] >= size) {
                        why = Format("x%u[%u] beyond its %u registers", reg, op.index[1], size);
                        return false;
                    }
                    return true;
                }
            }
            why = Format("x%u not declared", op.index[0]);
            return false;
        }
        case kRegImmediate32:
            if (destination) {
                why = "an immediate written";
                return false;
            }
            return true;
        case kRegSampler:
        case kRegResource: {
            if (!dimensionIs(1) || !immediateIndex(0)) {
                return false;
            }
            const bool sampler = op.type == kRegSampler;
            const uint32_t limit = sampler ? kMaxSamplerSlots : kMaxTextureSlots;
            // Slot limit first, then the table, as the slot comes straight from the file. A
            // texture counts as declared when its stored dimension is not 0.
            if (op.index[0] >= limit ||
                !(sampler ? state.samplers[op.index[0]] : state.textures[op.index[0]] != 0)) {
                why = Format("%s%u not declared", sampler ? "s" : "t", op.index[0]);
                return false;
            }
            return true;
        }
        case kRegConstantBuffer:
            if (!dimensionIs(2) || !immediateIndex(0)) {
                return false;
            }
            if (destination || op.index[0] >= kMaxConstantBufferSlots ||
                state.constantBuffers[op.index[0]] < 0) {
                why = Format("cb%u %s", op.index[0], destination ? "written" : "not declared");
                return false;
            }
            // Holds for relative indices too, where it tests the constant part: cb0[r1.x + 4]
            // needs at least 5 declared registers.
            if (op.index[1] >= static_cast<uint32_t>(state.constantBuffers[op.index[0]])) {
                why = Format("cb%u[%u] beyond its %d registers", op.index[0], op.index[1],
                             state.constantBuffers[op.index[0]]);
                return false;
            }
            return true;
        case kRegImmediateConstantBuffer:
            if (!dimensionIs(1)) {
                return false;
            }
            // Has a single index, the vector, which may be relative; unlike the registers above
            // there is no number to choose between buffers.
            if (destination || state.immediateVectors < 0 ||
                (!op.relative[0] && op.index[0] >= static_cast<uint64_t>(state.immediateVectors))) {
                why = "icb not declared or indexed past its end";
                return false;
            }
            return true;
        case kRegOutputDepth:
            // The depth output has no index and can only be written, by a pixel shader that
            // declared it.
            if (!dimensionIs(0) || !destination || !pixel || !state.depthOutput) {
                why = "oDepth not declared";
                return false;
            }
            return true;
        case kRegNull:
            // The null register discards a result, so reading it makes no sense.
            if (!dimensionIs(0) || !destination) {
                why = "null read";
                return false;
            }
            return true;
        default:
            why = Format("an operand of type %u", op.type);
            return false;
    }
}

// A declaration's register operand: one immediate index, a non-empty mask.
bool DeclaredRegister(const SOperand& op, uint32_t type, std::string& why)
{
    // The operand must be written as a mask, because the mask is what is being declared. The
    // register limit here is what lets callers index the state's tables without another test.
    if (op.type != type || op.dimension != 1 || op.relative[0] || op.components != 4 || op.selection != 0 ||
        op.mask == 0 || op.modified || op.index[0] >= kMaxRegisters) {
        why = "a malformed register declaration";
        return false;
    }
    return true;
}

// The signature element that backs a declared register: on that register, covering the declared mask, of
// the declared system value (SV_Target and friends on plain pixel outputs).
bool MatchesSignature(const std::vector<SSignatureElement>& signature, uint32_t reg, uint32_t mask,
                      uint32_t systemValue, bool pixelOutput)
{
    // One declared register may be backed by several elements. A declared mask of 0x7 is satisfied
    // by elements with 0x3 and 0x4 on the same register.
    uint32_t covered = 0;
    for (const SSignatureElement& element : signature) {
        if (element.registerIndex != reg || (element.mask & mask) == 0) {
            continue;
        }
        const bool valueMatches = pixelOutput ? (element.systemValue == kSvTarget || element.systemValue == 0)
                                              : element.systemValue == systemValue;
        // A single touching element of another system value refuses the declaration, even if the
        // others cover it.
        if (!valueMatches) {
            return false;
        }
        covered |= element.mask;
    }
    // Components declared but absent from the signature remain here: 0x7 against a covered 0x3
    // leaves z.
    return (mask & ~covered) == 0;
}

// Checks one declaration between at and end, records it in state for CheckRegister and in view for
// users of the result. Global flags and temporary counts have no register operand and are finished
// in the first switch; the rest first read theirs and then check that exactly the expected words
// follow.
bool Declare(const SWalk& walk, size_t at, size_t end, uint32_t opcode, uint32_t token, SShaderView& view,
             SProgramState& state, std::string& why)
{
    const bool pixel = view.type == ShaderType::Pixel;
    const size_t length = end - at;
    // The thirteen bits between the opcode and the length; their meaning depends on the
    // declaration.
    const uint32_t controls = token >> 11 & 0x1FFF;
    size_t cursor = at + 1;
    SOperand op;
    switch (opcode) {
        case kOpDclGlobalFlags:
            if (length != 1 || state.globalFlags) {
                why = "a malformed dcl_globalFlags";
                return false;
            }
            state.globalFlags = true;
            view.globalFlags = controls;
            return true;
        case kOpDclTemps:
            // One token and one count. A second dcl_temps is refused, as it would change the limit
            // for registers.
            if (length != 2 || state.tempsDeclared || walk.Word(at + 1) > kMaxTemps) {
                why = "a malformed dcl_temps";
                return false;
            }
            state.tempsDeclared = true;
            state.temps = walk.Word(at + 1);
            view.temps = state.temps;
            return true;
        case kOpDclIndexableTemp: {
            if (length != 4) {
                why = "a malformed dcl_indexableTemp";
                return false;
            }
            const uint32_t reg = walk.Word(at + 1);
            const uint32_t size = walk.Word(at + 2);
            const uint32_t components = walk.Word(at + 3);
            // Added before the check so that this array counts toward the shared limit; a refusal
            // ends the whole walk, so the total need not be restored.
            state.indexableTotal += size;
            if (reg >= kMaxIndexableTemps || size == 0 || size > kMaxIndexableTemps || components == 0 ||
                components > 4 || state.indexableTotal > kMaxIndexableTemps) {
                why = Format("dcl_indexableTemp x%u[%u] of %u components", reg, size, components);
                return false;
            }
            for (const auto& declared : state.indexableTemps) {
                if (declared.first == reg) {
                    why = Format("x%u declared twice", reg);
                    return false;
                }
            }
            state.indexableTemps.emplace_back(reg, size);
            return true;
        }
        default:
            break;
    }
    if (!ReadOperand(walk, end, cursor, false, op, why)) {
        return false;
    }
    // Words left after the operand. Each case states how many it expects, which stops surplus or
    // missing words from going unnoticed.
    const size_t extra = end - cursor;
    switch (opcode) {
        case kOpDclConstantBuffer: {
            // Index 0 is the slot and index 1 the size in registers. The single control bit
            // allowed is passed on to the view with them.
            if (extra != 0 || op.type != kRegConstantBuffer || op.dimension != 2 || op.relative[0] ||
                op.relative[1] || op.modified || (controls & ~1u) != 0) {
                why = "a malformed dcl_constantbuffer";
                return false;
            }
            // The slot is tested before it indexes the table, and a slot that already has a size
            // is a second declaration.
            if (op.index[0] >= kMaxConstantBufferSlots || op.index[1] > 4096 ||
                state.constantBuffers[op.index[0]] >= 0) {
                why = Format("dcl_constantbuffer cb%u[%u]", op.index[0], op.index[1]);
                return false;
            }
            state.constantBuffers[op.index[0]] = static_cast<int32_t>(op.index[1]);
            view.declaredConstantBuffers.push_back({op.index[0], op.index[1], (controls & 1) != 0});
            return true;
        }
        case kOpDclSampler:
            if (extra != 0 || op.type != kRegSampler || op.dimension != 1 || op.relative[0] ||
                op.components != 0 || controls > 2 || op.index[0] >= kMaxSamplerSlots ||
                state.samplers[op.index[0]]) {
                why = "a malformed dcl_sampler";
                return false;
            }
            state.samplers[op.index[0]] = true;
            view.declaredSamplers.push_back(op.index[0]);
            return true;
        case kOpDclResource: {
            // The control bits split into the dimension (low five) and the sample count (next
            // seven). A count is accepted only for the multisampled dimensions.
            const uint32_t dimension = controls & 0x1F;
            const uint32_t samples = controls >> 5 & 0x7F;
            const bool multisampled =
                dimension == kResourceTexture2DMS || dimension == kResourceTexture2DMSArray;
            if (extra != 1 || op.type != kRegResource || op.dimension != 1 || op.relative[0] ||
                op.components != 0 || dimension == kResourceUnknown ||
                dimension > kResourceTextureCubeArray || (!multisampled && samples != 0) ||
                op.index[0] >= kMaxTextureSlots || state.textures[op.index[0]] != 0) {
                why = "a malformed dcl_resource";
                return false;
            }
            const uint32_t returns = walk.Word(cursor);
            // One return type for each component, four bits each: 0x5555 passes, 0x0555 fails on
            // the last component.
            for (int i = 0; i < 4; ++i) {
                const uint32_t type = returns >> (4 * i) & 0xF;
                if (type == 0 || type > 7) {
                    why = Format("dcl_resource t%u of return type 0x%x", op.index[0], returns);
                    return false;
                }
            }
            // Only the low 16 bits carry types; the rest must be 0.
            if ((returns >> 16) != 0) {
                why = Format("dcl_resource t%u of return type 0x%x", op.index[0], returns);
                return false;
            }
            state.textures[op.index[0]] = static_cast<uint8_t>(dimension);
            // Only the first component's return type is kept.
            view.declaredResources.push_back({op.index[0], dimension, returns & 0xF});
            return true;
        }
        case kOpDclOutput:
            // oDepth has no register number or index and so does not go through the path for
            // numbered outputs.
            if (pixel && op.type == kRegOutputDepth) {
                if (extra != 0 || op.dimension != 0 || state.depthOutput) {
                    why = "a malformed oDepth declaration";
                    return false;
                }
                bool signed_ = false;
                // Works because ReadSignature has already given the SV_Depth element its system
                // value by name.
                for (const SSignatureElement& element : view.outputs) {
                    signed_ = signed_ || element.systemValue == kSvDepth;
                }
                if (!signed_) {
                    why = "oDepth without an SV_Depth output";
                    return false;
                }
                state.depthOutput = true;
                view.declaredOutputs.push_back({opcode, 0xFFFFFFFFu, 1, kSvDepth, 0});
                return true;
            }
            [[fallthrough]];
        case kOpDclOutputSiv: {
            const bool named = opcode == kOpDclOutputSiv;
            if (extra != (named ? 1u : 0u) || controls != 0 || !DeclaredRegister(op, kRegOutput, why)) {
                // DeclaredRegister sets its own message; the general one is used when an earlier
                // part of the condition failed and left why empty.
                why = why.empty() ? "a malformed output declaration" : why;
                return false;
            }
            const uint32_t name = named ? walk.Word(cursor) : kSvUndefined;
            // Pixel outputs never take this named form; a vertex shader may name the values from
            // position to viewport array index.
            if (named && (pixel || name < kSvPosition || name > kSvViewportArrayIndex)) {
                why = Format("dcl_output_siv o%u of unknown name %u", op.index[0], name);
                return false;
            }
            // Direct3D 10 and 11 have eight render targets, o0 to o7.
            if (pixel && op.index[0] >= 8) {
                why = Format("o%u beyond the eight targets", op.index[0]);
                return false;
            }
            // A register may be declared in parts: o1.xy and then o1.zw adds up to 0xF, while a
            // second o1.y is refused.
            if ((state.outputs[op.index[0]] & op.mask) != 0) {
                why = Format("o%u declared twice", op.index[0]);
                return false;
            }
            if (!MatchesSignature(view.outputs, op.index[0], op.mask, name, pixel)) {
                why = Format("o%u is not in the output signature as declared", op.index[0]);
                return false;
            }
            state.outputs[op.index[0]] |= static_cast<uint8_t>(op.mask);
            view.declaredOutputs.push_back({opcode, op.index[0], static_cast<uint8_t>(op.mask), name, 0});
            return true;
        }
        case kOpDclInput:
        case kOpDclInputSgv:
        case kOpDclInputSiv:
        case kOpDclInputPs:
        case kOpDclInputPsSgv:
        case kOpDclInputPsSiv: {
            // The pixel forms have the higher opcodes (98 to 100 in the table, against 95 to 97),
            // so one comparison separates them.
            const bool pixelForm = opcode >= kOpDclInputPs;
            const bool named = opcode != kOpDclInput && opcode != kOpDclInputPs;
            if (pixelForm != pixel) {
                why = Format("%s in a %s shader", OpcodeName(opcode), pixel ? "pixel" : "vertex");
                return false;
            }
            // Pixel inputs name their interpolation (1 constant ... 7), the system-generated ones may leave
            // it 0.
            const uint32_t interpolation = controls & 0xF;
            if (extra != (named ? 1u : 0u) || (controls & ~0xFu) != 0 || interpolation > 7 ||
                (opcode == kOpDclInputPs && interpolation == 0) || (!pixelForm && interpolation != 0) ||
                !DeclaredRegister(op, kRegInput, why)) {
                why = why.empty() ? "a malformed input declaration" : why;
                return false;
            }
            const uint32_t name = named ? walk.Word(cursor) : kSvUndefined;
            bool nameAllowed = true;
            // A vertex shader can receive only the vertex and instance ids from the system; its
            // other inputs are plain.
            if (opcode == kOpDclInputSgv || opcode == kOpDclInputSiv) {
                nameAllowed = name == kSvVertexId || name == kSvInstanceId;
            } else if (opcode == kOpDclInputPsSiv) {
                nameAllowed = name >= kSvPosition && name <= kSvViewportArrayIndex;
            } else if (opcode == kOpDclInputPsSgv) {
                nameAllowed = name == kSvPrimitiveId || name == kSvIsFrontFace || name == kSvSampleIndex;
            }
            if (!nameAllowed) {
                why = Format("%s v%u of unknown name %u", OpcodeName(opcode), op.index[0], name);
                return false;
            }
            if ((state.inputs[op.index[0]] & op.mask) != 0) {
                why = Format("v%u declared twice", op.index[0]);
                return false;
            }
            // Passing false keeps the system value strict: a plain declaration is backed only by
            // an element whose value equals kSvUndefined.
            if (!MatchesSignature(view.inputs, op.index[0], op.mask, name, false)) {
                why = Format("v%u is not in the input signature as declared", op.index[0]);
                return false;
            }
            state.inputs[op.index[0]] |= static_cast<uint8_t>(op.mask);
            view.declaredInputs.push_back(
                {opcode, op.index[0], static_cast<uint8_t>(op.mask), name, interpolation});
            return true;
        }
        default:
            why = Format("%s is not taken", OpcodeName(opcode));
            return false;
    }
}

// Whether a texture instruction reads that kind of resource: sampling and gathering need a texture that is
// not multisampled, ld_ms a multisampled one, resinfo anything but a buffer, ld anything not multisampled.
bool FitsResource(uint32_t opcode, uint32_t dimension)
{
    // Dimensions are those stored from dcl_resource, so this is asked only after the texture is
    // known to be declared.
    const bool multisampled = dimension == kResourceTexture2DMS || dimension == kResourceTexture2DMSArray;
    switch (opcode) {
        case 45:  // ld
            return !multisampled;
        case 46:  // ld_ms
            return multisampled;
        case 61:  // resinfo
            return dimension != kResourceBuffer;
        default:
            return dimension != kResourceBuffer && !multisampled;
    }
}

// Goes through the program once, instruction by instruction. Each has its length, opcode and stage
// checked; declarations then go to Declare, and code has its operands decoded and compared with
// the declarations before block nesting is updated. The signatures and resource definitions in
// view must already be filled.
bool WalkProgram(const SBlock& block, SShaderView& view, std::string& reason)
{
    // ReadDxbc has made sure that the size is a multiple of 4, so no bytes are lost in the
    // division.
    const SWalk walk{block.data, block.size / 4};
    const bool pixel = view.type == ShaderType::Pixel;
    // Written like the table's model numbers: 4.1 becomes 41 and 5.0 becomes 50.
    const uint32_t model = view.major * 10 + view.minor;
    SProgramState state;
    // Holds the opening opcodes of the blocks still open, innermost last.
    std::vector<uint32_t> nesting;  // if (or else), loop, switch
    bool code = false;
    uint32_t last = 0;
    // Words 0 and 1 are the version and the length, which the caller has checked.
    for (size_t at = 2; at < walk.words;) {
        const uint32_t token = walk.Word(at);
        const uint32_t opcode = token & 0x7FF;
        size_t length = token >> 24 & 0x7F;
        // Custom data keeps its length in the second word, since it can exceed the seven bits of
        // the token. If that word is missing, the length 0 is refused below.
        if (opcode == kOpCustomData) {
            length = at + 1 < walk.words ? walk.Word(at + 1) : 0;
        }
        // Without this the walk would never advance.
        if (length == 0) {
            reason = Format("an instruction of length 0 at word %zu", at);
            return false;
        }
        if (length > walk.words - at) {
            reason = Format("the instruction at word %zu runs past the program (%zu + %zu of %zu words)", at,
                            at, length, walk.words);
            return false;
        }
        // The translation library reads five bits of the length (24-28) where the format has seven: a longer
        // instruction, which no compiler writes, would be read as another one.
        if (opcode != kOpCustomData && length > kMaxInstructionWords) {
            reason = Format("an instruction of %zu words at word %zu", length, at);
            return false;
        }
        const SOpcodeInfo* info = FindOpcode(opcode);
        // Programs may use instructions of earlier models but not of later ones: gather4 (41) is
        // unknown to a 4.0 shader.
        if (info == nullptr || info->model > model) {
            reason = Format("unknown instruction 0x%x at word %zu", opcode, at);
            return false;
        }
        if (info->pixelOnly && !pixel) {
            reason = Format("%s in a vertex shader at word %zu", info->name, at);
            return false;
        }
        ++view.instructionCount;
        const size_t end = at + length;
        std::string why;
        if (info->kind == Kind::Declaration || info->kind == Kind::CustomData) {
            // Declarations must all come first, because operands are checked against the state as
            // it stands when they are met.
            if (code) {
                reason = Format("%s after the code at word %zu", info->name, at);
                return false;
            }
            if (info->kind == Kind::CustomData) {
                // The length includes the token and the length word: 18 words give (18 - 2) / 4 =
                // 4 vectors. The value is used only after the condition below has ruled out
                // lengths under 2.
                const uint32_t vectors = static_cast<uint32_t>((length - 2) / 4);
                if ((token >> 11) != 3 || length < 2 || (length - 2) % 4 != 0 ||
                    vectors > kMaxImmediateVectors || state.immediateVectors >= 0) {
                    reason =
                        Format("custom data of class %u and %zu words at word %zu", token >> 11, length, at);
                    return false;
                }
                state.immediateVectors = vectors;
            } else if (!Declare(walk, at, end, opcode, token, view, state, why)) {
                reason = Format("%s at word %zu", why.c_str(), at);
                return false;
            }
            at = end;
            continue;
        }
        code = true;
        last = opcode;
        size_t cursor = at + 1;
        // Extended opcode tokens: texel offsets (1), and model 5's resource dimension (2) and return type
        // (3), on the texture instructions only, at most one of each type.
        bool extended = (token >> 31) != 0;
        // One bit for each type already met.
        uint32_t types = 0;
        while (extended) {
            if (cursor >= end) {
                reason = Format("the instruction at word %zu runs past its length", at);
                return false;
            }
            const uint32_t ext = walk.Word(cursor++);
            extended = (ext >> 31) != 0;
            const uint32_t type = ext & 0x3F;
            // A negative resource position marks an instruction that is not a texture instruction.
            if (info->resource < 0 || type == 0 || type > 3 || (type > 1 && model < 50) ||
                (types >> type & 1) != 0) {
                reason = Format("an unknown extended opcode token 0x%08x at word %zu", ext, at);
                return false;
            }
            types |= 1u << type;
        }
        // Destinations are encoded before sources, so one running index covers both.
        const uint32_t operands = info->destinations + info->sources;
        for (uint32_t i = 0; i < operands; ++i) {
            SOperand op;
            const bool destination = i < info->destinations;
            if (!ReadOperand(walk, end, cursor, false, op, why)) {
                reason = Format("%s in %s at word %zu", why.c_str(), info->name, at);
                return false;
            }
            // For a destination this is negative and could equal the -1 that stands for none,
            // which is why the two lines below test destination as well.
            const int source = static_cast<int>(i) - info->destinations;
            const bool wantsResource = !destination && source == info->resource;
            const bool wantsSampler = !destination && source == info->sampler;
            const bool isResource = op.type == kRegResource;
            const bool isSampler = op.type == kRegSampler;
            // Works in both directions: the expected place must hold a texture or sampler, and no
            // other place may.
            if (wantsResource != isResource || wantsSampler != isSampler) {
                reason = Format("operand %u of %s of type %u at word %zu", i, info->name, op.type, at);
                return false;
            }
            // Components as the compiler writes them (the translation trusts them): a destination register
            // a non-empty mask of four, oDepth one, null none; a source register a swizzle or one selected
            // component of four, a sampler none.
            if (destination) {
                const bool written = op.type == kRegTemp || op.type == kRegOutput ||
                                     op.type == kRegIndexableTemp || op.type == kRegOutputDepth ||
                                     op.type == kRegNull;
                bool shaped = false;
                if (op.type == kRegNull) {
                    // Null is accepted only where an instruction has another destination that can
                    // take a result; an add into null is refused.
                    shaped = op.components == 0 && info->destinations >= 2;
                } else if (op.type == kRegOutputDepth) {
                    shaped = op.components == 1;
                } else {
                    shaped = op.components == 4 && op.selection == 0 && op.mask != 0;
                }
                if (!written || !shaped || op.modified) {
                    reason = Format("a bad destination of %s at word %zu", info->name, at);
                    return false;
                }
            } else if (op.type != kRegImmediate32) {
                // Immediates are exempt, since they have no swizzle.
                const bool shaped = op.type == kRegSampler
                                        ? op.components == 0
                                        : op.components == 4 && (op.selection == 1 || op.selection == 2);
                if (!shaped) {
                    reason = Format("a bad source of %s at word %zu", info->name, at);
                    return false;
                }
            }
            // The shape is known to be right here; now the register must exist. Once this passes,
            // the texture slot can index state.textures below.
            if (!CheckRegister(op, state, destination, pixel, why)) {
                reason = Format("%s in %s at word %zu", why.c_str(), info->name, at);
                return false;
            }
            // A case label is a number: a register there crashes the translation.
            if (opcode == kOpCase && (op.type != kRegImmediate32 || op.components != 1)) {
                reason = Format("case of a register at word %zu", at);
                return false;
            }
            if (wantsResource && !FitsResource(opcode, state.textures[op.index[0]])) {
                reason = Format("%s of t%u, a resource of dimension %u, at word %zu", info->name, op.index[0],
                                state.textures[op.index[0]], at);
                return false;
            }
        }
        // Every word must belong to an operand. Leftover words mean that the instruction does not
        // have the form the table gives it.
        if (cursor != end) {
            reason = Format("%s at word %zu has %zu words beyond its operands", info->name, at, end - cursor);
            return false;
        }
        // Blocks must nest.
        auto inside = [&nesting](uint32_t kind) {
            // Looks through all open blocks, as a break or continue may stand in an if within its
            // loop.
            return std::find(nesting.begin(), nesting.end(), kind) != nesting.end();
        };
        bool balanced = true;
        switch (opcode) {
            case kOpIf:
            case kOpLoop:
            case kOpSwitch:
                // Tested before pushing, so at most kMaxNesting blocks are open at once.
                if (nesting.size() >= kMaxNesting) {
                    reason = Format("blocks nested deeper than %zu at word %zu", kMaxNesting, at);
                    return false;
                }
                nesting.push_back(opcode);
                break;
            case kOpElse:
                balanced = !nesting.empty() && nesting.back() == kOpIf;
                if (balanced) {
                    // Replacing the if by the else makes a second else fail, while endif accepts
                    // either.
                    nesting.back() = kOpElse;
                }
                break;
            case kOpEndif:
                balanced = !nesting.empty() && (nesting.back() == kOpIf || nesting.back() == kOpElse);
                break;
            case kOpEndloop:
                balanced = !nesting.empty() && nesting.back() == kOpLoop;
                break;
            case kOpEndswitch:
            case kOpCase:
            case kOpDefault:
                // Case and default must stand directly in their switch, not in an if or loop
                // within it.
                balanced = !nesting.empty() && nesting.back() == kOpSwitch;
                break;
            case kOpBreak:
            case kOpBreakc:
                balanced = inside(kOpLoop) || inside(kOpSwitch);
                break;
            case kOpContinue:
            case kOpContinuec:
                balanced = inside(kOpLoop);
                break;
            default:
                break;
        }
        if (!balanced) {
            reason = Format("%s outside its block at word %zu", info->name, at);
            return false;
        }
        // Ends are removed only after the check above has shown that the matching block is on top,
        // so pop_back never meets an empty list.
        if (opcode == kOpEndif || opcode == kOpEndloop || opcode == kOpEndswitch) {
            nesting.pop_back();
        }
        at = end;
    }
    // Names the innermost block left open.
    if (!nesting.empty()) {
        reason = Format("%s without its end", OpcodeName(nesting.back()));
        return false;
    }
    // A program made only of declarations fails here too, because last is set by code alone.
    if (last != kOpRet) {
        reason = "no ret at the end of the program";
        return false;
    }
    // With resource definitions, everything declared is bound there.
    if (view.hasResourceDefinitions) {
        for (const SDeclaredConstantBuffer& buffer : view.declaredConstantBuffers) {
            if (view.BindingAt(kBindConstantBuffer, buffer.slot) == nullptr) {
                reason = Format("cb%u is not in the resource definitions", buffer.slot);
                return false;
            }
        }
        for (const SDeclaredResource& resource : view.declaredResources) {
            if (view.BindingAt(kBindTexture, resource.slot) == nullptr &&
                view.BindingAt(kBindTextureBuffer, resource.slot) == nullptr) {
                reason = Format("t%u is not in the resource definitions", resource.slot);
                return false;
            }
        }
        // Samplers have one kind of binding, whereas a declared resource above may be bound as a
        // texture or a texture buffer.
        for (uint32_t sampler : view.declaredSamplers) {
            if (view.BindingAt(kBindSampler, sampler) == nullptr) {
                reason = Format("s%u is not in the resource definitions", sampler);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Null for an opcode the table does not accept; Declare passes only opcodes that the walk has
// already found there.
const char* OpcodeName(uint32_t opcode)
{
    const SOpcodeInfo* info = FindOpcode(opcode);
    return info != nullptr ? info->name : nullptr;
}

bool ReadDxbc(const std::vector<uint8_t>& bytes, SShaderView& view, std::string& reason)
{
    return ReadDxbc(bytes.data(), bytes.size(), view, reason);
}

// Checks run from the cheapest to the deepest, each relying on those before it, so a later step
// need not test the container's bounds again. The view refers to the program by offset and size,
// so a user of those needs the container's bytes as well.
bool ReadDxbc(const uint8_t* data, size_t size, SShaderView& view, std::string& reason)
{
    // Results of an earlier call are dropped even when this one fails at once.
    view = SShaderView();
    reason.clear();
    // Four bytes are enough to look at the magic, so a short file of another kind is reported as
    // having no magic and not as cut.
    if (data == nullptr || size < 4) {
        reason = Format("cut: %zu of at least %zu bytes", size, kHeaderSize);
        return false;
    }
    if (LoadWord(data) != kTagDxbc) {
        reason = "no DXBC magic";
        return false;
    }
    if (size < kHeaderSize) {
        reason = Format("cut: %zu of at least %zu bytes", size, kHeaderSize);
        return false;
    }
    const uint32_t total = LoadWord(data + 24);
    // A stated size above the real one means a truncated file; below, extra bytes at the end. They
    // are told apart only for the message, and both are refused.
    if (total > size) {
        reason = Format("cut: %zu of %u bytes", size, total);
        return false;
    }
    if (total != size) {
        reason = Format("%zu bytes where the container has %u", size, total);
        return false;
    }
    if (total > kMaxContainerSize) {
        reason = Format("too large: %u bytes", total);
        return false;
    }
    uint32_t checksum[4];
    // Done before the version, counts and offsets are used, so accidental damage is reported as
    // such and not as a strange layout.
    ComputeDxbcChecksum(data, size, checksum);
    for (int i = 0; i < 4; ++i) {
        if (LoadWord(data + kChecksumOffset + 4 * i) != checksum[i]) {
            reason = "bad checksum";
            return false;
        }
    }
    if (LoadWord(data + 20) != kContainerVersion) {
        reason = Format("unknown container version %u", LoadWord(data + 20));
        return false;
    }
    const uint32_t count = LoadWord(data + 28);
    if (count == 0 || count > kMaxChunks) {
        reason = Format("%u chunks", count);
        return false;
    }
    // The table of offsets, one word for each chunk, follows the header; chunks may begin only
    // behind it.
    const size_t tableEnd = kHeaderSize + 4 * static_cast<size_t>(count);
    if (tableEnd > size) {
        reason = Format("cut: the table of %u chunks ends past the container's %zu bytes", count, size);
        return false;
    }
    struct SChunk {
        uint32_t tag;
        size_t start;  // of its tag
        size_t size;   // of its data
    };
    std::vector<SChunk> chunks;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t offset = LoadWord(data + kHeaderSize + 4 * i);
        // Each chunk starts with a tag and a size, 8 bytes in all. The comparison with size comes
        // before the subtraction so that it cannot wrap.
        if (offset % 4 != 0 || offset < tableEnd || offset > size || size - offset < 8) {
            reason = Format("chunk %u at offset %zu outside the container", i, offset);
            return false;
        }
        const uint32_t tag = LoadWord(data + offset);
        const size_t chunkSize = LoadWord(data + offset + 4);
        // The 8 header bytes have just been shown to fit, so the subtraction stays at 0 or above.
        // A chunk at 100 in a container of 200 bytes may hold at most 92 bytes of data.
        if (chunkSize > size - offset - 8) {
            reason = Format("chunk %s runs past the end: %zu bytes at %zu of %zu", TagName(tag).c_str(),
                            chunkSize, offset + 8, size);
            return false;
        }
        chunks.push_back({tag, offset, chunkSize});
    }
    // No two chunks share bytes.
    std::vector<SChunk> sorted = chunks;
    // After sorting by start, comparing neighbours is enough to find any overlap.
    std::sort(sorted.begin(), sorted.end(),
              [](const SChunk& a, const SChunk& b) { return a.start < b.start; });
    for (size_t i = 1; i < sorted.size(); ++i) {
        // The end of a chunk is its start, its 8 header bytes and its data: one at 52 with 44
        // bytes ends at 104, so the next may start at 104 but not at 100.
        if (sorted[i].start < sorted[i - 1].start + 8 + sorted[i - 1].size) {
            reason = Format("chunks %s and %s overlap", TagName(sorted[i - 1].tag).c_str(),
                            TagName(sorted[i].tag).c_str());
            return false;
        }
    }
    const SChunk* found[6] = {};  // RDEF, ISGN, OSGN, SHDR, SHEX
    const uint32_t wanted[5] = {kTagRdef, kTagIsgn, kTagOsgn, kTagShdr, kTagShex};
    // Chunks with other tags are passed over. The pointers kept here stay valid because chunks is
    // not changed any more.
    for (const SChunk& chunk : chunks) {
        for (int i = 0; i < 5; ++i) {
            if (chunk.tag == wanted[i]) {
                if (found[i] != nullptr) {
                    reason = Format("two %s chunks", TagName(chunk.tag).c_str());
                    return false;
                }
                found[i] = &chunk;
            }
        }
    }
    // Exactly one of the two program chunks must be present; which one fits the version is checked
    // below.
    const SChunk* program = found[3] != nullptr ? found[3] : found[4];
    if (program == nullptr || (found[3] != nullptr && found[4] != nullptr)) {
        reason = program == nullptr ? "no program chunk (SHDR or SHEX)" : "two program chunks";
        return false;
    }
    if (found[1] == nullptr || found[2] == nullptr) {
        reason = found[1] == nullptr ? "no input signature (ISGN)" : "no output signature (OSGN)";
        return false;
    }
    // Skips the tag and the size word, so offsets within a block count from the chunk's data.
    auto blockOf = [data](const SChunk& chunk) { return SBlock{data + chunk.start + 8, chunk.size}; };

    // The program's version first: the other chunks are read for its type and model.
    const SBlock code = blockOf(*program);
    // Room for the version and length words, and whole words throughout, which WalkProgram counts
    // on.
    if (code.size < 8 || code.size % 4 != 0) {
        reason = Format("unknown chunk layout: %s of %zu bytes", TagName(program->tag).c_str(), code.size);
        return false;
    }
    // The high half is the program type, the low byte the model: 0x00000050 is a pixel shader of
    // model 5.0, 0x00010040 a vertex shader of model 4.0.
    const uint32_t version = code.Word(0);
    const uint32_t programType = version >> 16;
    view.major = version >> 4 & 0xF;
    view.minor = version & 0xF;
    const bool knownModel = (view.major == 4 && view.minor <= 1) || (view.major == 5 && view.minor == 0);
    // Model 5 programs must be in SHEX and model 4 programs in SHDR; the bits between model and
    // type must be 0.
    if (programType > 1 || (version & 0xFF00) != 0 || !knownModel ||
        (program->tag == kTagShex) != (view.major == 5)) {
        reason = Format("unknown shader version 0x%08x in %s", version, TagName(program->tag).c_str());
        return false;
    }
    view.type = programType == 0 ? ShaderType::Pixel : ShaderType::Vertex;
    const size_t lengthWords = code.Word(4);
    // The stated length counts the version and length words too, so it must equal the whole chunk.
    if (lengthWords * 4 != code.size) {
        reason = Format("program length of %zu words in a chunk of %zu bytes", lengthWords, code.size);
        return false;
    }
    const bool pixel = view.type == ShaderType::Pixel;
    // Both signatures come before the walk, which compares each input and output declaration with
    // them.
    if (!ReadSignature(blockOf(*found[1]), "ISGN", false, pixel, view.inputs, reason) ||
        !ReadSignature(blockOf(*found[2]), "OSGN", true, pixel, view.outputs, reason)) {
        return false;
    }
    // Resource definitions may be missing; the walk then leaves out the comparison of declared
    // slots with bindings.
    if (found[0] != nullptr &&
        !ReadResourceDefinitions(blockOf(*found[0]), SModel{view.type, view.major, view.minor}, view,
                                 reason)) {
        return false;
    }
    // Measured from the start of the container to the program's version word.
    view.programOffset = program->start + 8;
    view.programSize = code.size;
    return WalkProgram(code, view, reason);
}

}  // namespace graphengine::dxbc
