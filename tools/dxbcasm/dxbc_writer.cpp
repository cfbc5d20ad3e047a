/*
 * Builds DXBC shader containers in memory, token by token. Operands are described by small builder
 * functions, and ProgramWriter encodes them into instruction and declaration tokens that it
 * gathers in one body. The signature and resource definition writers produce the other chunks,
 * each with its names in a string table at its end. WriteContainer then joins the chunks behind a
 * header and an offset table, and the checksum comes last because it depends on the finished
 * bytes. The optional layout fields replace single words of the output without changing what is
 * written around them.
 */
#include "dxbcasm/dxbc_writer.h"

#include <cstring>
#include <utility>

#include "graphics/dxbc_container.h"

namespace dxbcasm {

namespace {

// Operand token fields (D3D10_SB_OPERAND_*).
constexpr uint32_t kSelectionMask = 0;
// The selection modes go into bits 2 and 3 of an operand token; the mask, swizzle or component
// itself starts at bit 4.
constexpr uint32_t kSelectionSwizzle = 1;
constexpr uint32_t kSelectionSelect1 = 2;
constexpr uint32_t kIndexImmediate32 = 0;
// An index of this kind is written as its immediate word followed by a whole operand whose value
// is added to it.
constexpr uint32_t kIndexImmediate32PlusRelative = 3;
constexpr uint32_t kExtendedOperandModifier = 1;
constexpr uint32_t kOpcodeLengthShift = 24;
// This bit and kTestNonZero lie within bits 11 to 23, the part of the controls that Instruction
// lets through.
constexpr uint32_t kSaturate = 1u << 13;
constexpr uint32_t kTestNonZero = 1u << 18;
constexpr uint32_t kCustomDataImmediateConstantBuffer = 3;

// The xyzw and rgba letters are interchangeable. Anything else, capitals included, gives -1, and
// each caller decides what that means.
int ComponentOf(char c)
{
    switch (c) {
        case 'x':
        case 'r':
            return 0;
        case 'y':
        case 'g':
            return 1;
        case 'z':
        case 'b':
            return 2;
        case 'w':
        case 'a':
            return 3;
        default:
            return -1;
    }
}

// The number of indices given here becomes the operand's dimension when Write encodes it.
Operand Register(uint32_t type, std::initializer_list<uint32_t> indices)
{
    Operand operand;
    operand.type = type;
    for (uint32_t index : indices) {
        operand.indices.push_back({index, nullptr});
    }
    return operand;
}

// Copies the bit pattern instead of converting the value: 1.0f gives 0x3F800000, not 1.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Low byte first whatever the host's byte order: 0x11223344 is stored as 44 33 22 11.
void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void PutHalf(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// A string table at the end of a chunk: each string's offset from the chunk's start, NUL-terminated,
// padded to four bytes at the end.
class StringTable {
public:
    // The start is where the table will lie in the chunk, so the size of everything ahead of it
    // must be settled before the first Add.
    explicit StringTable(uint32_t start) : start_(start) {}
    uint32_t Add(const std::string& text)
    {
        // A repeated string shares the first one's offset. With a start of 56, "POSITION" gets 56,
        // "TEXCOORD" gets 65 after eight letters and the NUL, and a second "TEXCOORD" gets 65
        // again.
        for (const auto& [existing, offset] : strings_) {
            if (existing == text) {
                return offset;
            }
        }
        const uint32_t offset = start_ + static_cast<uint32_t>(bytes_.size());
        strings_.emplace_back(text, offset);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
        return offset;
    }
    // The padding goes into a copy, so offsets already handed out stay right and more strings can
    // still be added afterwards.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out = bytes_;
        while (out.size() % 4 != 0) {
            out.push_back(0xAB);  // the compiler's padding byte
        }
        return out;
    }

private:
    uint32_t start_;
    std::vector<uint8_t> bytes_;
    // The offsets kept here already include start_.
    std::vector<std::pair<std::string, uint32_t>> strings_;
};

}  // namespace

// Bit 0 stands for x and bit 3 for w, so "xyz" gives 7. The order of letters and repeats make no
// difference.
uint32_t MaskOf(std::string_view components)
{
    uint32_t mask = 0;
    for (char c : components) {
        const int component = ComponentOf(c);
        if (component < 0) {
            // One unknown letter empties the whole mask rather than dropping just that component.
            return 0;
        }
        mask |= 1u << component;
    }
    return mask;
}

// Like the other modifying methods of Operand, this returns a changed copy, so one register can be
// reused with different masks.
Operand Operand::Mask(std::string_view letters) const
{
    Operand copy = *this;
    copy.components = 4;
    copy.selection = Selection::Mask;
    copy.mask = MaskOf(letters);
    return copy;
}

// Packs two bits per component, the first letter lowest: "xyzw" gives 0xE4. A short text repeats
// its last letter, so "xy" reads as xyyy and gives 0x54. Letters past the fourth are ignored and
// an empty text reads as xxxx.
Operand Operand::Swizzle(std::string_view letters) const
{
    Operand copy = *this;
    copy.components = 4;
    copy.selection = Selection::Swizzle;
    uint32_t swizzle = 0;
    int last = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (i < letters.size()) {
            last = ComponentOf(letters[i]);
            // An unknown letter counts as x, and that x is then what a short text repeats.
            if (last < 0) {
                last = 0;
            }
        }
        swizzle |= static_cast<uint32_t>(last) << (2 * i);
    }
    copy.swizzle = swizzle;
    return copy;
}

// Picks one component for a scalar read; an unknown letter falls back to x.
Operand Operand::Select(char component) const
{
    Operand copy = *this;
    copy.components = 4;
    copy.selection = Selection::Select1;
    const int index = ComponentOf(component);
    copy.select = index < 0 ? 0 : static_cast<uint32_t>(index);
    return copy;
}

// Bit 0 is the sign, flipped so that a second Neg cancels the first. Abs sets bit 1 separately, so
// using both gives 3, the negated absolute value, in either order.
Operand Operand::Neg() const
{
    Operand copy = *this;
    copy.modifier ^= 1;
    return copy;
}

Operand Operand::Abs() const
{
    Operand copy = *this;
    copy.modifier |= 2;
    return copy;
}

// Appends the operand token, then the modifier token if there is one, then the immediate values or
// the indices. The token holds the component code in bits 0 and 1, the selection from bit 2, the
// type from bit 12, the dimension from bit 20 and the index kinds from bit 22. A register of type
// 0 with one index gives 0x001000F2 under the mask xyzw and 0x00100E46 under the swizzle xyzw.
void Operand::Write(std::vector<uint32_t>& out, bool destination) const
{
    // The two lowest bits are a code and not the count itself: 0 for no components, 1 for one, 2
    // for four.
    uint32_t token = 0;
    if (type == kImmediate32) {
        // As the compiler writes them: a count and no selection.
        token |= immediate.size() == 1 ? 1u : 2u;
    } else if (components == 0 || selection == Selection::None) {
        token |= 0;
    } else if (components == 1) {
        token |= 1;
    } else {
        token |= 2;
        Selection chosen = selection;
        // An operand without an explicit selection is encoded by its role: instructions write
        // through a mask and read through a swizzle.
        if (chosen == Selection::Default) {
            chosen = destination ? Selection::Mask : Selection::Swizzle;
        }
        switch (chosen) {
            case Selection::Mask:
                token |= kSelectionMask << 2 | (mask & 0xF) << 4;
                break;
            case Selection::Swizzle:
                token |= kSelectionSwizzle << 2 | (swizzle & 0xFF) << 4;
                break;
            case Selection::Select1:
                token |= kSelectionSelect1 << 2 | (select & 3) << 4;
                break;
            default:
                break;
        }
    }
    token |= (type & 0xFF) << 12;
    // An immediate has no indices, since its values follow the token directly.
    const uint32_t dimension = type == kImmediate32 ? 0 : static_cast<uint32_t>(indices.size());
    token |= (dimension & 3) << 20;
    // The format has room for three index kinds of three bits each, at bits 22, 25 and 28.
    for (uint32_t i = 0; i < dimension && i < 3; ++i) {
        uint32_t representation = kIndexImmediate32;
        if (indices[i].relative) {
            representation = kIndexImmediate32PlusRelative;
        }
        token |= representation << (22 + 3 * i);
    }
    // Bit 31 tells the reader that another token follows, so this test and the one after the push
    // must stay the same.
    if (modifier != 0) {
        token |= 1u << 31;
    }
    out.push_back(token);
    if (modifier != 0) {
        // The modifier token must come straight after the operand token, ahead of values and
        // indices. For Neg alone it is 1 | 1 << 6, or 0x41.
        out.push_back(kExtendedOperandModifier | (modifier & 0xFF) << 6);
    }
    if (type == kImmediate32) {
        out.insert(out.end(), immediate.begin(), immediate.end());
        return;
    }
    for (uint32_t i = 0; i < dimension && i < 3; ++i) {
        const Index& index = indices[i];
        out.push_back(index.value);
        // The relative operand's tokens come right after the index they belong to and before the
        // next index. Slot 0 at r1.x + 2 is written as the operand token, 0, 2, the token of r1.x
        // and 1. It is encoded as a source because its register is read.
        if (index.relative) {
            index.relative->Write(out, false);
        }
    }
}

Operand R(uint32_t index)
{
    return Register(kTemp, {index});
}
Operand V(uint32_t index)
{
    return Register(kInput, {index});
}
Operand O(uint32_t index)
{
    return Register(kOutput, {index});
}
Operand X(uint32_t array, uint32_t element)
{
    return Register(kIndexableTemp, {array, element});
}
// The slot comes first and the element second, the order in which Write emits them.
Operand CB(uint32_t slot, uint32_t element)
{
    return Register(kConstantBuffer, {slot, element});
}

// Only the element can be dynamic; the slot stays a fixed number. The offset is the constant part
// added to the register's value.
Operand CB(uint32_t slot, const Operand& relative, uint32_t offset)
{
    Operand operand = Register(kConstantBuffer, {slot, offset});
    // The address operand is copied to the heap, so a temporary may be passed in; copies of the
    // finished operand share it.
    operand.indices[1].relative = std::make_shared<Operand>(relative);
    return operand;
}

// There is no slot here, so the relative part hangs on the first and only index.
Operand ICB(const Operand& relative, uint32_t offset)
{
    Operand operand = Register(kImmediateConstantBuffer, {offset});
    operand.indices[0].relative = std::make_shared<Operand>(relative);
    return operand;
}

Operand T(uint32_t slot)
{
    return Register(kResource, {slot});
}

// Samplers have no components, so the selection is switched off and the low four bits of the token
// stay zero.
Operand S(uint32_t slot)
{
    Operand operand = Register(kSampler, {slot});
    operand.components = 0;
    operand.selection = Operand::Selection::None;
    return operand;
}

// A destination for a result nobody wants, such as one half of Imul. It has no index, so it takes
// a single token.
Operand Null()
{
    Operand operand;
    operand.type = kNull;
    operand.components = 0;
    operand.selection = Operand::Selection::None;
    return operand;
}

// Float immediates are stored as their bits through ImmU, since the token stream does not tell
// float from integer values.
Operand Imm(float x)
{
    return ImmU(FloatBits(x));
}

Operand Imm(float x, float y, float z, float w)
{
    return ImmU(FloatBits(x), FloatBits(y), FloatBits(z), FloatBits(w));
}

// Write takes the count of an immediate from the number of values, so setting a mask or swizzle on
// one has no effect on its tokens.
Operand ImmU(uint32_t x)
{
    Operand operand;
    operand.type = kImmediate32;
    operand.components = 1;
    operand.immediate = {x};
    return operand;
}

Operand ImmU(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    Operand operand;
    operand.type = kImmediate32;
    operand.components = 4;
    operand.immediate = {x, y, z, w};
    return operand;
}

// Keeps the two's complement bits: -1 becomes 0xFFFFFFFF.
Operand ImmI(int32_t x)
{
    return ImmU(static_cast<uint32_t>(x));
}

// ---- ProgramWriter

ProgramWriter::ProgramWriter(ShaderType type, uint32_t major, uint32_t minor)
    : type_(type), major_(major), minor_(minor)
{
}

// Shader model 5 programs go under a different chunk name than those of model 4, even though the
// tokens are built the same way.
uint32_t ProgramWriter::ChunkTag() const
{
    return major_ >= 5 ? Tag("SHEX") : Tag("SHDR");
}

// Every instruction and declaration ends up here. It notes one start per call, so a caller passing
// several instructions at once gets only the first one's position.
ProgramWriter& ProgramWriter::Raw(std::vector<uint32_t> tokens)
{
    // The two added words are the version and the length that Tokens puts ahead of the body, so
    // the first start is 2.
    starts_.push_back(body_.size() + 2);
    body_.insert(body_.end(), tokens.begin(), tokens.end());
    return *this;
}

// Encodes destinations before sources, as the format wants. A given length replaces only the
// number in the opcode token; the operands are still written in full. A pending Sat is not used
// here but in Op.
ProgramWriter& ProgramWriter::Instruction(uint32_t opcode, std::initializer_list<Operand> destinations,
                                          std::initializer_list<Operand> sources, uint32_t controls,
                                          std::optional<uint32_t> length)
{
    // Holds the opcode token's place, because its length field is known only once the operands are
    // written.
    std::vector<uint32_t> tokens{0};
    for (const Operand& operand : destinations) {
        operand.Write(tokens, true);
    }
    for (const Operand& operand : sources) {
        operand.Write(tokens, false);
    }
    const uint32_t words = length ? *length : static_cast<uint32_t>(tokens.size());
    // Controls are cut to bits 11 to 23 so they cannot spill into the opcode or the length. The
    // length has seven bits and counts this token too: a mov between two plain registers is 1 + 2
    // + 2 = 5 words.
    tokens[0] = (opcode & 0x7FF) | (controls & 0x00FFF800u) | (words & 0x7F) << kOpcodeLengthShift;
    return Raw(std::move(tokens));
}

ProgramWriter& ProgramWriter::Op(uint32_t opcode, std::initializer_list<Operand> destinations,
                                 std::initializer_list<Operand> sources, uint32_t controls)
{
    // Sat holds for one instruction, so the flag is cleared as it is used. Declarations, Raw and
    // direct calls of Instruction leave it waiting for the next Op.
    if (saturateNext_) {
        controls |= kSaturate;
        saturateNext_ = false;
    }
    return Instruction(opcode, destinations, sources, controls);
}

// The controls are merged in unmasked, so callers must shift and limit them first. The operand is
// encoded as a destination, and the extra words follow it and count towards the length.
ProgramWriter& ProgramWriter::Declare(uint32_t opcode, uint32_t controls, const Operand& operand,
                                      std::initializer_list<uint32_t> extra)
{
    std::vector<uint32_t> tokens{0};
    operand.Write(tokens, true);
    tokens.insert(tokens.end(), extra.begin(), extra.end());
    tokens[0] = opcode | controls | static_cast<uint32_t>(tokens.size()) << kOpcodeLengthShift;
    return Raw(std::move(tokens));
}

// One token with no operand, so its length is 1; flag bits outside 11 to 23 are dropped.
ProgramWriter& ProgramWriter::DclGlobalFlags(uint32_t flags)
{
    return Raw({kOpDclGlobalFlags | (flags & 0x00FFF800u) | 1u << kOpcodeLengthShift});
}

ProgramWriter& ProgramWriter::DclConstantBuffer(uint32_t slot, uint32_t vectors, bool dynamicIndexed)
{
    // The buffer's size in vectors takes the place of the element index. The swizzle is set
    // explicitly because Declare encodes a destination, for which a default selection would become
    // a mask.
    Operand operand = CB(slot, vectors).Swizzle("xyzw");
    return Declare(kOpDclConstantBuffer, dynamicIndexed ? 1u << 11 : 0u, operand, {});
}

ProgramWriter& ProgramWriter::DclSampler(uint32_t slot, uint32_t mode)
{
    return Declare(kOpDclSampler, (mode & 0xF) << 11, S(slot), {});
}

ProgramWriter& ProgramWriter::DclResource(uint32_t slot, uint32_t dimension, uint32_t returnType)
{
    Operand operand = T(slot);
    // A declared resource names no components, unlike the same register when it is sampled.
    operand.components = 0;
    operand.selection = Operand::Selection::None;
    // The return type is repeated for each of the four components, four bits apiece: 5 gives
    // 0x5555. It is not masked, so it must fit in four bits.
    const uint32_t returns = returnType | returnType << 4 | returnType << 8 | returnType << 12;
    return Declare(kOpDclResource, (dimension & 0x1F) << 11, operand, {returns});
}

ProgramWriter& ProgramWriter::DclInput(uint32_t reg, std::string_view mask)
{
    return Declare(kOpDclInput, 0, V(reg).Mask(mask), {});
}

// For system values the name follows the operand as an extra word; the Siv and Sgv declarations
// below do the same.
ProgramWriter& ProgramWriter::DclInputSgv(uint32_t reg, std::string_view mask, uint32_t name)
{
    return Declare(kOpDclInputSgv, 0, V(reg).Mask(mask), {name});
}

ProgramWriter& ProgramWriter::DclInputSiv(uint32_t reg, std::string_view mask, uint32_t name)
{
    return Declare(kOpDclInputSiv, 0, V(reg).Mask(mask), {name});
}

// The interpolation mode sits in bits 11 to 14 of the opcode token, not in a word of its own.
ProgramWriter& ProgramWriter::DclInputPs(uint32_t reg, std::string_view mask, uint32_t interpolation)
{
    return Declare(kOpDclInputPs, (interpolation & 0xF) << 11, V(reg).Mask(mask), {});
}

ProgramWriter& ProgramWriter::DclInputPsSgv(uint32_t reg, std::string_view mask, uint32_t name)
{
    return Declare(kOpDclInputPsSgv, 0, V(reg).Mask(mask), {name});
}

ProgramWriter& ProgramWriter::DclInputPsSiv(uint32_t reg, std::string_view mask, uint32_t name,
                                            uint32_t interpolation)
{
    return Declare(kOpDclInputPsSiv, (interpolation & 0xF) << 11, V(reg).Mask(mask), {name});
}

ProgramWriter& ProgramWriter::DclOutput(uint32_t reg, std::string_view mask)
{
    return Declare(kOpDclOutput, 0, O(reg).Mask(mask), {});
}

ProgramWriter& ProgramWriter::DclOutputSgv(uint32_t reg, std::string_view mask, uint32_t name)
{
    return Declare(kOpDclOutputSgv, 0, O(reg).Mask(mask), {name});
}

ProgramWriter& ProgramWriter::DclOutputSiv(uint32_t reg, std::string_view mask, uint32_t name)
{
    return Declare(kOpDclOutputSiv, 0, O(reg).Mask(mask), {name});
}

// The count is a bare word and not an operand, so the two-word length is fixed and Declare is not
// needed.
ProgramWriter& ProgramWriter::DclTemps(uint32_t count)
{
    return Raw({kOpDclTemps | 2u << kOpcodeLengthShift, count});
}

// Four words in all: the opcode token, the register number, the array's length and its component
// count.
ProgramWriter& ProgramWriter::DclIndexableTemp(uint32_t reg, uint32_t count, uint32_t components)
{
    return Raw({kOpDclIndexableTemp | 4u << kOpcodeLengthShift, reg, count, components});
}

ProgramWriter& ProgramWriter::DclImmediateConstantBuffer(const std::vector<uint32_t>& values)
{
    // Custom data: the class in the opcode token's high bits, then the whole length in words.
    std::vector<uint32_t> tokens{kOpCustomData | kCustomDataImmediateConstantBuffer << 11,
                                 static_cast<uint32_t>(values.size() + 2)};
    // The values go in raw, and the length word counts them plus the two words ahead: four values
    // give 6. That word replaces the seven-bit length field, which stays zero, so large tables
    // fit.
    tokens.insert(tokens.end(), values.begin(), values.end());
    return Raw(std::move(tokens));
}

// Call it just before the instruction it is meant for, as in Sat().Add(d, a, b).
ProgramWriter& ProgramWriter::Sat()
{
    saturateNext_ = true;
    return *this;
}

// This and the instructions below pass their operands to Op in assembly order, destination first.
ProgramWriter& ProgramWriter::Mov(const Operand& d, const Operand& s)
{
    return Op(kOpMov, {d}, {s});
}
// For each component takes a where c is non-zero and b elsewhere.
ProgramWriter& ProgramWriter::Movc(const Operand& d, const Operand& c, const Operand& a, const Operand& b)
{
    return Op(kOpMovc, {d}, {c, a, b});
}
ProgramWriter& ProgramWriter::Add(const Operand& d, const Operand& a, const Operand& b)
{
    return Op(kOpAdd, {d}, {a, b});
}
ProgramWriter& ProgramWriter::Mul(const Operand& d, const Operand& a, const Operand& b)
{
    return Op(kOpMul, {d}, {a, b});
}
ProgramWriter& ProgramWriter::Div(const Operand& d, const Operand& a, const Operand& b)
{
    return Op(kOpDiv, {d}, {a, b});
}
ProgramWriter& ProgramWriter::Mad(const Operand& d, const Operand& a, const Operand& b, const Operand& c)
{
    return Op(kOpMad, {d}, {a, b, c});
}
ProgramWriter& ProgramWriter::Dp2(const Operand& d, const Operand& a, const Operand& b)
{
    return Op(kOpDp2, {d}, {a, b});
}
ProgramWriter& ProgramWriter::Dp3(const Operand& d, const Operand& a, const Operand& b)
{
    return Op(kOpDp3, {d}, {a, b});
}
ProgramWriter& ProgramWriter::Dp4(const Operand& d, const Operand& a, const Operand& b)
{
    return Op(kOpDp4, {d}, {a, b});
}
ProgramWriter& ProgramWriter::Min(const Operand& d, const Operand& a, const Operand& b)
{
    return Op(kOpMin, {d}, {a, b});
}
ProgramWriter& ProgramWriter::Max(const Operand& d, const Operand& a, const Operand& b)
{
    return Op(kOpMax, {d}, {a, b});
}
ProgramWriter& ProgramWriter::Rsq(const Operand& d, const Operand& s)
{
    return Op(kOpRsq, {d}, {s});
}
ProgramWriter& ProgramWriter::Sqrt(const Operand& d, const Operand& s)
{
    return Op(kOpSqrt, {d}, {s});
}
ProgramWriter& ProgramWriter::Frc(const Operand& d, const Operand& s)
{
    return Op(kOpFrc, {d}, {s});
}
// Comparisons give a mask per component, all bits set for true and zero for false, which Movc, If
// and Discard can test directly.
ProgramWriter& ProgramWriter::Lt(const Operand& d, const Operand& a, const Operand& b)
{
    return Op(kOpLt, {d}, {a, b});
}
ProgramWriter& ProgramWriter::Ge(const Operand& d, const Operand& a, const Operand& b)
{
    return Op(kOpGe, {d}, {a, b});
}
// Rounds towards zero, so -1.7 becomes -1.
ProgramWriter& ProgramWriter::Ftoi(const Operand& d, const Operand& s)
{
    return Op(kOpFtoi, {d}, {s});
}
ProgramWriter& ProgramWriter::Ftou(const Operand& d, const Operand& s)
{
    return Op(kOpFtou, {d}, {s});
}
ProgramWriter& ProgramWriter::Itof(const Operand& d, const Operand& s)
{
    return Op(kOpItof, {d}, {s});
}
ProgramWriter& ProgramWriter::Utof(const Operand& d, const Operand& s)
{
    return Op(kOpUtof, {d}, {s});
}
ProgramWriter& ProgramWriter::Iadd(const Operand& d, const Operand& a, const Operand& b)
{
    return Op(kOpIadd, {d}, {a, b});
}
ProgramWriter& ProgramWriter::Ishl(const Operand& d, const Operand& a, const Operand& b)
{
    return Op(kOpIshl, {d}, {a, b});
}
ProgramWriter& ProgramWriter::Imad(const Operand& d, const Operand& a, const Operand& b, const Operand& c)
{
    return Op(kOpImad, {d}, {a, b, c});
}
// The product has 64 bits in two destinations, the high half first. Pass Null() for the half that
// is not needed.
ProgramWriter& ProgramWriter::Imul(const Operand& high, const Operand& low, const Operand& a,
                                   const Operand& b)
{
    return Op(kOpImul, {high, low}, {a, b});
}
ProgramWriter& ProgramWriter::Rcp(const Operand& d, const Operand& s)
{
    return Op(kOpRcp, {d}, {s});
}

ProgramWriter& ProgramWriter::Sample(const Operand& d, const Operand& address, const Operand& texture,
                                     const Operand& sampler)
{
    return Op(kOpSample, {d}, {address, texture, sampler});
}

// The level of detail is given outright, so this works where no screen-space derivatives exist,
// such as in a vertex shader.
ProgramWriter& ProgramWriter::SampleL(const Operand& d, const Operand& address, const Operand& texture,
                                      const Operand& sampler, const Operand& lod)
{
    return Op(kOpSampleL, {d}, {address, texture, sampler, lod});
}

// With nonZero the pixel is dropped when the test value has any bit set, otherwise when it is
// zero. If and Breakc read the flag the same way.
ProgramWriter& ProgramWriter::Discard(const Operand& test, bool nonZero)
{
    return Op(kOpDiscard, {}, {test}, nonZero ? kTestNonZero : 0u);
}
// Nesting is not checked: the caller must match If with Endif and Loop with Endloop.
ProgramWriter& ProgramWriter::If(const Operand& test, bool nonZero)
{
    return Op(kOpIf, {}, {test}, nonZero ? kTestNonZero : 0u);
}
ProgramWriter& ProgramWriter::Else()
{
    return Op(kOpElse, {}, {});
}
ProgramWriter& ProgramWriter::Endif()
{
    return Op(kOpEndif, {}, {});
}
ProgramWriter& ProgramWriter::Loop()
{
    return Op(kOpLoop, {}, {});
}
ProgramWriter& ProgramWriter::Endloop()
{
    return Op(kOpEndloop, {}, {});
}
ProgramWriter& ProgramWriter::Break()
{
    return Op(kOpBreak, {}, {});
}
ProgramWriter& ProgramWriter::Breakc(const Operand& test, bool nonZero)
{
    return Op(kOpBreakc, {}, {test}, nonZero ? kTestNonZero : 0u);
}
// Tokens adds no closing ret, so the caller has to write it.
ProgramWriter& ProgramWriter::Ret()
{
    return Op(kOpRet, {}, {});
}

// Puts the version and length words ahead of a copy of the body, so it can be called at any time
// and more instructions added later.
std::vector<uint32_t> ProgramWriter::Tokens() const
{
    // The shader type goes in the high half and the model in the low byte: type 1 with model 5.0
    // gives 0x00010050.
    const uint32_t version = versionOverride_
                                 ? *versionOverride_
                                 : static_cast<uint32_t>(type_) << 16 | (major_ & 0xF) << 4 | (minor_ & 0xF);
    std::vector<uint32_t> tokens{version, 0};
    tokens.insert(tokens.end(), body_.begin(), body_.end());
    // The length counts its own word and the version word, so a program of a single ret has length
    // 3.
    tokens[1] = lengthOverride_ ? *lengthOverride_ : static_cast<uint32_t>(tokens.size());
    return tokens;
}

std::vector<uint8_t> ProgramWriter::Bytes() const
{
    std::vector<uint8_t> out;
    for (uint32_t token : Tokens()) {
        PutWord(out, token);
    }
    return out;
}

// ---- Signatures

SignatureElement InputElement(std::string semantic, uint32_t index, uint32_t reg, std::string_view mask,
                              uint32_t componentType, uint32_t systemValue)
{
    SignatureElement element;
    element.semantic = std::move(semantic);
    element.semanticIndex = index;
    element.systemValue = systemValue;
    element.componentType = componentType;
    element.registerIndex = reg;
    element.mask = static_cast<uint8_t>(MaskOf(mask));
    // An input is described as having all its declared components read.
    element.readWriteMask = element.mask;
    return element;
}

// Built like an input except for the second mask, which for outputs marks the components that are
// not written: "xyz" gives 7 and then 8, "xyzw" gives 15 and then 0.
SignatureElement OutputElement(std::string semantic, uint32_t index, uint32_t reg, std::string_view mask,
                               uint32_t componentType, uint32_t systemValue)
{
    SignatureElement element =
        InputElement(std::move(semantic), index, reg, mask, componentType, systemValue);
    element.readWriteMask = static_cast<uint8_t>(~element.mask & 0xF);
    return element;
}

std::vector<uint8_t> WriteSignature(const std::vector<SignatureElement>& elements,
                                    const SignatureLayout& layout)
{
    constexpr uint32_t kElementSize = 24;
    const uint32_t count = static_cast<uint32_t>(elements.size());
    // The names start after the 8-byte header and the element rows: two elements put them at 56.
    StringTable strings(8 + kElementSize * count);
    std::vector<uint32_t> nameOffsets;
    // All names are added before any row is written, because each row begins with its name's
    // offset. Elements with the same semantic share one name.
    for (const SignatureElement& element : elements) {
        nameOffsets.push_back(strings.Add(element.semantic));
    }
    std::vector<uint8_t> out;
    // An overriding count changes this word alone; the rows still follow the real number of
    // elements.
    PutWord(out, layout.count ? *layout.count : count);
    PutWord(out, layout.elementsOffset ? *layout.elementsOffset : 8);
    for (size_t i = 0; i < elements.size(); ++i) {
        const SignatureElement& element = elements[i];
        // The override touches only the first element's name offset.
        PutWord(out, i == 0 && layout.firstNameOffset ? *layout.firstNameOffset : nameOffsets[i]);
        PutWord(out, element.semanticIndex);
        PutWord(out, element.systemValue);
        PutWord(out, element.componentType);
        PutWord(out, element.registerIndex);
        out.push_back(element.mask);
        out.push_back(element.readWriteMask);
        // Fills the row up to kElementSize: five words, two mask bytes and these two bytes make
        // 24.
        PutHalf(out, 0);
    }
    const std::vector<uint8_t> table = strings.Bytes();
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

// ---- Resource definitions

Variable Float4(std::string name, uint32_t offset, uint16_t count)
{
    Variable variable;
    variable.name = std::move(name);
    variable.offset = offset;
    // A count of 0 means the variable is no array and still takes one vector of 16 bytes. A count
    // of 3 gives 48.
    variable.size = 16u * (count == 0 ? 1u : count);
    variable.elements = count;
    return variable;
}

Variable Float4x4(std::string name, uint32_t offset, uint16_t count)
{
    Variable variable;
    variable.name = std::move(name);
    variable.offset = offset;
    variable.size = 64u * (count == 0 ? 1u : count);
    // Matrices are declared column-major, four columns of 16 bytes, hence 64 bytes each.
    variable.typeClass = kClassMatrixColumns;
    variable.rows = 4;
    variable.columns = 4;
    variable.elements = count;
    return variable;
}

Binding BindConstantBuffer(std::string name, uint32_t slot)
{
    Binding binding;
    binding.name = std::move(name);
    binding.type = kBindConstantBuffer;
    binding.slot = slot;
    return binding;
}

Binding BindTexture2D(std::string name, uint32_t slot)
{
    Binding binding;
    binding.name = std::move(name);
    binding.type = kBindTexture;
    binding.returnType = kReturnFloat;
    binding.dimension = kDimensionTexture2D;
    // All bits set is the sample count the format uses for a texture that is not multisampled.
    binding.samples = 0xFFFFFFFFu;
    binding.slot = slot;
    binding.flags = 0x0C;  // four components
    return binding;
}

Binding BindSampler(std::string name, uint32_t slot)
{
    Binding binding;
    binding.name = std::move(name);
    binding.type = kBindSampler;
    binding.slot = slot;
    return binding;
}

namespace {

// An explicit name wins. Otherwise it is put together from type and shape, as in "int", "float4"
// or "float4x4"; any type but int and uint reads as float, and any class but scalar and vector as
// a matrix.
std::string TypeNameOf(const Variable& variable)
{
    if (!variable.typeName.empty()) {
        return variable.typeName;
    }
    std::string base = variable.type == kTypeInt ? "int" : variable.type == kTypeUint ? "uint" : "float";
    if (variable.typeClass == kClassScalar) {
        return base;
    }
    if (variable.typeClass == kClassVector) {
        return base + std::to_string(variable.columns);
    }
    return base + std::to_string(variable.rows) + "x" + std::to_string(variable.columns);
}

}  // namespace

// Writes the header, bindings, buffers, variables, types and strings in that order. The offsets
// are worked out from the counts beforehand, so each section must come out at exactly the size
// assumed for it.
std::vector<uint8_t> WriteResourceDefinitions(const ResourceDefinitions& rdef, ShaderType type,
                                              uint32_t major, uint32_t minor)
{
    const bool model5 = major >= 5;
    const uint32_t headerSize = model5 ? 60 : 28;
    const uint32_t bindingSize = 32;
    const uint32_t bufferSize = 24;
    const uint32_t variableSize = model5 ? 40 : 24;
    const uint32_t typeSize = model5 ? 36 : 16;

    uint32_t variableCount = 0;
    for (const ConstantBuffer& buffer : rdef.buffers) {
        variableCount += static_cast<uint32_t>(buffer.variables.size());
    }
    const uint32_t bindingsOffset = headerSize;
    // With one binding, one buffer and one variable, model 4 puts these at 28, 60, 84 and 108 and
    // the strings at 124. For model 5 they lie at 60, 92, 116, 156 and 192.
    const uint32_t buffersOffset = bindingsOffset + bindingSize * static_cast<uint32_t>(rdef.bindings.size());
    const uint32_t variablesOffset = buffersOffset + bufferSize * static_cast<uint32_t>(rdef.buffers.size());
    const uint32_t typesOffset = variablesOffset + variableSize * variableCount;
    StringTable strings(typesOffset + typeSize * variableCount);

    std::vector<uint8_t> out;
    PutWord(out, static_cast<uint32_t>(rdef.buffers.size()));
    // An empty table is given offset 0 rather than the place where it would have been.
    PutWord(out, rdef.buffers.empty() ? 0 : buffersOffset);
    PutWord(out, rdef.bindingCount ? *rdef.bindingCount : static_cast<uint32_t>(rdef.bindings.size()));
    PutWord(out, rdef.bindings.empty() ? 0 : bindingsOffset);
    PutWord(out, graphengine::dxbc::RdefTarget(type, major, minor));
    PutWord(out, rdef.compileFlags);
    PutWord(out, strings.Add(rdef.creator));
    // These eight words grow the header from 28 to 60 bytes and must match headerSize.
    if (model5) {
        PutWord(out, Tag("RD11"));
        PutWord(out, 60);            // header size
        PutWord(out, bufferSize);    // constant buffer description size
        PutWord(out, bindingSize);   // binding size
        PutWord(out, variableSize);  // variable size
        PutWord(out, typeSize);      // type size
        PutWord(out, 12);            // member record size (of a structure's members)
        PutWord(out, 0);
    }
    for (const Binding& binding : rdef.bindings) {
        PutWord(out, strings.Add(binding.name));
        PutWord(out, binding.type);
        PutWord(out, binding.returnType);
        PutWord(out, binding.dimension);
        PutWord(out, binding.samples);
        PutWord(out, binding.slot);
        PutWord(out, binding.count);
        PutWord(out, binding.flags);
    }
    uint32_t firstVariable = 0;
    for (size_t b = 0; b < rdef.buffers.size(); ++b) {
        const ConstantBuffer& buffer = rdef.buffers[b];
        PutWord(out, strings.Add(buffer.name));
        PutWord(out, static_cast<uint32_t>(buffer.variables.size()));
        // All buffers share one variable table, and firstVariable counts those of the buffers
        // before. If the first has two variables, the second's part begins two records in.
        uint32_t table = variablesOffset + variableSize * firstVariable;
        if (b == 0 && rdef.firstVariableTableOffset) {
            table = *rdef.firstVariableTableOffset;
        }
        PutWord(out, buffer.variables.empty() ? 0 : table);
        PutWord(out, buffer.size);
        PutWord(out, 0);  // flags
        PutWord(out, 0);  // D3D_CT_CBUFFER
        firstVariable += static_cast<uint32_t>(buffer.variables.size());
    }
    uint32_t typeIndex = 0;
    // Marks the first variable of the whole chunk, so the override also lands when the first
    // buffer is empty.
    bool first = true;
    for (const ConstantBuffer& buffer : rdef.buffers) {
        for (const Variable& variable : buffer.variables) {
            PutWord(out, strings.Add(variable.name));
            PutWord(out, first && rdef.firstVariableOffset ? *rdef.firstVariableOffset : variable.offset);
            first = false;
            PutWord(out, variable.size);
            PutWord(out, variable.flags);
            // Each variable has a type record of its own, even when two types are equal. The index
            // runs on across buffers, so the type loop below must visit the variables in the same
            // order.
            PutWord(out, typesOffset + typeSize * typeIndex++);
            PutWord(out, 0);  // no default value
            if (model5) {
                PutWord(out, 0xFFFFFFFFu);  // start texture
                PutWord(out, 0);
                PutWord(out, 0xFFFFFFFFu);  // start sampler
                PutWord(out, 0);
            }
        }
    }
    for (const ConstantBuffer& buffer : rdef.buffers) {
        for (const Variable& variable : buffer.variables) {
            PutHalf(out, variable.typeClass);
            PutHalf(out, variable.type);
            PutHalf(out, variable.rows);
            PutHalf(out, variable.columns);
            PutHalf(out, variable.elements);
            PutHalf(out, 0);  // members
            // Six halves and this word make the 16 bytes of a model 4 type. Model 5 adds four zero
            // words and the name's offset for 36.
            PutWord(out, 0);  // member offset
            if (model5) {
                for (int i = 0; i < 4; ++i) {
                    PutWord(out, 0);
                }
                PutWord(out, strings.Add(TypeNameOf(variable)));
            }
        }
    }
    // Taken only now, because names were still being added up to the last type record.
    const std::vector<uint8_t> table = strings.Bytes();
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

// ---- The container

std::vector<uint8_t> WriteContainer(const std::vector<Chunk>& chunks, const ContainerLayout& layout)
{
    std::vector<uint8_t> out;
    PutWord(out, layout.magic ? *layout.magic : Tag("DXBC"));
    // Room for the checksum, zero until FixChecksum fills it in.
    for (int i = 0; i < 4; ++i) {
        PutWord(out, 0);
    }
    PutWord(out, layout.version ? *layout.version : 1);
    PutWord(out, 0);  // total size, below
    PutWord(out, layout.chunkCount ? *layout.chunkCount : static_cast<uint32_t>(chunks.size()));
    // The chunks begin after the 32-byte header and one offset per chunk: four chunks put the
    // first at 48. With 100 bytes of data in it, the next starts at 156, as its tag and size take
    // 8 more.
    uint32_t offset = static_cast<uint32_t>(32 + 4 * chunks.size());
    for (const Chunk& chunk : chunks) {
        PutWord(out, offset);
        offset += 8 + static_cast<uint32_t>(chunk.data.size());
    }
    for (const Chunk& chunk : chunks) {
        PutWord(out, chunk.tag);
        PutWord(out, static_cast<uint32_t>(chunk.data.size()));
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    }
    // Byte 24 is the size field, behind the magic, the checksum and the version. It has to be set
    // before the checksum is computed.
    WriteWord(out, 24, layout.totalSize ? *layout.totalSize : static_cast<uint32_t>(out.size()));
    if (layout.checksum) {
        FixChecksum(out);
    }
    return out;
}

std::vector<Chunk> ShaderChunks(const ShaderParts& parts, const ProgramWriter& program)
{
    return {
        {Tag("RDEF"),
         WriteResourceDefinitions(parts.resources, program.Type(), program.Major(), program.Minor())},
        {Tag("ISGN"), WriteSignature(parts.inputs)},
        {Tag("OSGN"), WriteSignature(parts.outputs)},
        {program.ChunkTag(), program.Bytes()},
    };
}

std::vector<uint8_t> WriteShader(const ShaderParts& parts, const ProgramWriter& program)
{
    return WriteContainer(ShaderChunks(parts, program));
}

// Run it again after changing bytes of a finished container, or the stored checksum no longer fits
// them.
void FixChecksum(std::vector<uint8_t>& container)
{
    // The checksum fills bytes 4 to 19, so anything shorter has no room for it and is left alone.
    if (container.size() < 20) {
        return;
    }
    uint32_t checksum[4];
    graphengine::dxbc::ComputeDxbcChecksum(container.data(), container.size(), checksum);
    for (int i = 0; i < 4; ++i) {
        WriteWord(container, 4 + 4 * static_cast<size_t>(i), checksum[i]);
    }
}

// Finds the first chunk with the tag and returns where its data starts, behind the tag and size
// words. A hit is at least 8, so 0 can only mean that none was found.
size_t ChunkDataOffset(const std::vector<uint8_t>& container, uint32_t tag)
{
    if (container.size() < 32) {
        return 0;
    }
    const uint32_t count = ReadWord(container, 28);
    // The second condition stops at the end of the bytes when the header claims more chunks than
    // the offset table can hold.
    for (uint32_t i = 0; i < count && 32 + 4 * static_cast<size_t>(i) + 4 <= container.size(); ++i) {
        const size_t offset = ReadWord(container, 32 + 4 * static_cast<size_t>(i));
        // Only the chunk's 8-byte header is checked to fit; the size it states is not compared
        // with the bytes left.
        if (offset + 8 <= container.size() && ReadWord(container, offset) == tag) {
            return offset + 8;
        }
    }
    return 0;
}

// Returns 0 when the word would run past the end, which a caller cannot tell from a stored zero.
uint32_t ReadWord(const std::vector<uint8_t>& bytes, size_t offset)
{
    if (offset + 4 > bytes.size()) {
        return 0;
    }
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Overwrites existing bytes only: a word that would run past the end is dropped whole and the
// vector never grows.
void WriteWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    if (offset + 4 > bytes.size()) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace dxbcasm
