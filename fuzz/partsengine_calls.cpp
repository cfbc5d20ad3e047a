// The bytes as "PartsEngine" calls into the dispatcher over a real engine: a
// function number, then arguments by the declared kinds, at times of another
// kind or count. Every call must answer; nothing may read past its frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "parts/animation/flat_manager.h"
#include "parts/animation/flat_sprite.h"
#include "parts/construction/construction_sprite.h"
#include "parts/construction/construction_worker.h"
#include "parts/controls/gui_control_view.h"
#include "parts/core/draw_transform.h"
#include "parts/core/gui_engine.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_library.h"
#include "parts/sprites/ll_parts.h"
#include "qcfasm/program_writer.h"
#include "seed_writer.h"
#include "vm/global_page.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"

namespace {

namespace typecode = ryn3vm::typecode;

// Decodes fuzz input into script calls, runs them through the parts dispatcher, and writes seed
// inputs in the same byte form. CReader hands out the bytes, MakeArgument turns a kind and a word
// into a ScriptArgument, and the target passes the finished frame to PartsEngineDispatch. SHarness
// holds the image, page table and globals page behind those arguments; it is built once and kept
// between inputs, while the GUI engine is replaced for each input. Target and seed writer must
// agree on the layout: two bytes of function number, one of count, then five per argument.
constexpr int kSlots = 16;

class CReader {
public:
    CReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ >= size_; }
    // Past the end this gives 0 and stays put, so a call cut short still completes, with its
    // remaining arguments read as int 0.
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Takes the low byte first, so 40 42 0F 00 in hex reads as 1000000.
    std::uint32_t Word()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        }
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct SHarness {
    // The steps build on each other: the program is loaded before the table is made over it, and
    // the globals page must exist before its number, declarations and size can be set.
    SHarness()
    {
        qcfasm::CProgramWriter writer;
        ryn3vm::GlobalDesc global;
        global.name = "n";
        global.type = ryn3vm::CObjType(typecode::kInt);
        global.group = writer.AddGroup("g");
        writer.AddGlobal(std::move(global));
        const std::vector<std::uint8_t> bytes = writer.Build();
        image.LoadProgram(bytes.data(), bytes.size(), "code.qcf");
        table = std::make_unique<ryn3vm::CPageTable>(&image, nullptr);
        ryn3vm::SetCurrentPageTable(table.get());
        globals = table->CreateGlobalPage();
        table->SetGlobalPageNumber(globals);
        table->GetGlobalPage(globals)->AttachDeclarations(ryn3vm::CDeclarations(&image.GetGlobals()));
        // The program declares a single global, so the block is enlarged to 4 * 16 = 64 to give
        // room to reference arguments, whose index runs from 0 to 15.
        table->GetGlobalPage(globals)->GetBlock().Resize(4 * kSlots);
    }
    // The table keeps a pointer to the image, so the image is declared first and destroyed last.
    ryn3vm::CProgramImage image;
    std::unique_ptr<ryn3vm::CPageTable> table;
    int globals = -1;
};

// Kinds: 0 int, 1 float, 2 bool, 3 string, 4 ref int, 5 ref float, 6 ref bool,
// 7 int array; the value follows as one word.
ryn3vm::ScriptArgument MakeArgument(SHarness& h, std::uint8_t kind, std::uint32_t word)
{
    ryn3vm::ScriptArgument argument;
    switch (kind % 8) {
        case 0:
            argument.descriptor = ryn3vm::CObjType(typecode::kInt);
            argument.value = word;
            break;
        case 1:
            argument.descriptor = ryn3vm::CObjType(typecode::kFloat);
            argument.value = word;
            break;
        case 2:
            argument.descriptor = ryn3vm::CObjType(typecode::kBool);
            // Only the lowest bit counts, so a bool argument is 0 or 1: a word of 2 gives false.
            argument.value = word & 1;
            break;
        case 3:
            argument.descriptor = ryn3vm::CObjType(typecode::kString);
            // The text is the word as a signed decimal, so 0xFFFFFFFF becomes "-1".
            argument.page = h.table->CreateStringPage(std::to_string(static_cast<std::int32_t>(word)));
            break;
        case 7: {
            const int page = h.table->CreateArrayPage(ryn3vm::CObjType(typecode::kInt));
            argument.descriptor =
                ryn3vm::CObjType(typecode::kRefArray, -1, {ryn3vm::CObjType(typecode::kInt)});
            argument.page = page;
            break;
        }
        default: {
            static const int kCodes[] = {typecode::kRefInt, typecode::kRefFloat, typecode::kRefBool};
            // Only kinds 4, 5 and 6 get here, since 7 has its own case, so the table index is 0, 1
            // or 2. A kind byte of 13 is 5 after the modulo and picks kRefFloat.
            argument.descriptor = ryn3vm::CObjType(kCodes[kind % 8 - 4]);
            // All reference arguments share the one globals page, so a count is added for each of
            // them beside the one the harness holds.
            h.table->AddRef(h.globals);
            argument.page = h.globals;
            argument.index = static_cast<int>(word % kSlots);
            break;
        }
    }
    return argument;
}

}  // namespace

// Installs the factories and a new GUI engine, then replays calls until the bytes run out or 64
// have been made. The harness, worker and flat manager are static, so their state carries over
// from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SHarness harness;
    partsengine::SetPartsScreenSize(640, 480);
    partsengine::CreateDefaultProjection(640, 480);
    // The typed functions make real controls, the plain ones real sprites;
    // construction and flat sprites have their worker and a manager of no
    // flats, so their functions reach them.
    static partsengine::CConstructionWorker worker;
    static partsengine::CFlatManager flats;
    static const bool flatsReady = flats.Init(nullptr, false, "code.qcf");
    (void)flatsReady;
    partsengine::InstallControlViews();
    partsengine::InstallLLPartsFactory();
    partsengine::InstallConstructionSprites(&worker);
    partsengine::InstallFlatSprites(&flats);
    partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
    CReader in(data, size);
    for (int calls = 0; calls < 64 && !in.AtEnd(); ++calls) {
        // The low byte is read in a statement of its own because C++ does not fix the order in
        // which the two sides of | are evaluated.
        const std::uint32_t low = in.Byte();
        // Numbers past the end and negative ones are part of what a program may send.
        const int function = static_cast<std::int16_t>(low | (in.Byte() << 8));
        // A frame has 0 to 15 arguments; a count byte of 17 gives one.
        const int count = in.Byte() % 16;
        std::vector<ryn3vm::ScriptArgument> frame;
        for (int i = 0; i < count; ++i) {
            // Read before the call below, since the order in which function arguments are
            // evaluated is not fixed and kind must come before word.
            const std::uint8_t kind = in.Byte();
            frame.push_back(MakeArgument(harness, kind, in.Word()));
        }
        ryn3vm::ScriptValue result;
        partsengine::PartsEngineDispatch(&result, function, &frame);
    }
    // Drops this input's engine, so none is left installed between runs.
    partsengine::SetGUIEngine(nullptr);
    return 0;
}

namespace {

// Writes one call as the target reads it: function 7 with two arguments takes 3 + 2 * 5 = 13
// bytes. A call may have at most 15 arguments, because a count of 16 would be read back as 0 and
// its arguments taken for further calls.
void Call(std::vector<std::uint8_t>& out, int function,
          std::initializer_list<std::pair<int, std::uint32_t>> arguments)
{
    out.push_back(static_cast<std::uint8_t>(function & 0xFF));
    out.push_back(static_cast<std::uint8_t>((function >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(arguments.size()));
    for (const auto& [kind, word] : arguments) {
        out.push_back(static_cast<std::uint8_t>(kind));
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
        }
    }
}

}  // namespace

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    std::vector<std::uint8_t> layers;
    Call(layers, 3, {{0, 0}});
    Call(layers, 3, {{0, 0}});
    Call(layers, 7, {{0, 1000000}, {0, 99}});
    Call(layers, 4, {{7, 0}, {0, 0}});
    Call(layers, 14, {});
    Call(layers, 15, {});
    std::vector<std::uint8_t> parts;
    // Float arguments are given as their bit patterns: 0x40000000 is 2.0 and 0x3F800000 is 1.0.
    Call(parts, 78, {{0, 5}, {1, 0x40000000}, {1, 0x3F800000}});
    Call(parts, 171, {{0, 5}, {0, 6}});
    Call(parts, 171, {{0, 6}, {0, 5}});
    Call(parts, 111, {{0, 5}, {0, 0xFFFFFFFF}, {0, 128}, {0, 999}});
    // Each of the eight float references names a different global slot, so one result does not
    // overwrite another.
    Call(parts, 88, {{0, 5}, {5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}, {0, 1}});
    Call(parts, 98, {{0, 5}, {4, 0}});
    std::vector<std::uint8_t> messages;
    Call(messages, 66, {{0, 9}, {0, 1}, {0, 2}});
    Call(messages, 57, {{0, 9}});
    Call(messages, 65, {{3, 0}});
    Call(messages, 808, {{0, 1}});
    // Every control, plain parts and engine state function in turn on one
    // part, its arguments by kind (a string as the number it names, an array
    // empty), the last one (a plain function's slot) 1, then -1 and 4.
    std::vector<std::vector<std::uint8_t>> plain;
    int inSeed = 0;
    for (const std::uint32_t slot : {1u, 0xFFFFFFFFu, 4u}) {
        for (const ryn3vm::SLibraryFunction& entry : partsengine::PartsEngineLibrary().Functions()) {
            if (entry.number < 477) {
                continue;
            }
            const std::string declaration = entry.declaration;
            const std::size_t open = declaration.find('(');
            // Takes the text between the brackets and relies on the declaration ending in ")": for
            // "f(int a)" open is 1 and the length 8 - 1 - 2 = 5, which gives "int a". An empty
            // list skips the loop below.
            const std::string list = declaration.substr(open + 1, declaration.size() - open - 2);
            std::vector<std::pair<int, std::uint32_t>> arguments;
            std::size_t at = 0;
            while (at < list.size()) {
                std::size_t end = list.find(',', at);
                end = end == std::string::npos ? list.size() : end;
                std::string parameter = list.substr(at, end - at);
                parameter.erase(0, parameter.find_first_not_of(' '));
                const bool reference = parameter.rfind("ref ", 0) == 0;
                const std::size_t start = reference ? 4 : 0;
                // The type ends at the next space: "ref int x" starts at 4 and gives "int".
                // Without a space find returns npos, and the rest of the text is taken.
                const std::string type = parameter.substr(start, parameter.find(' ', start) - start);
                const auto index = static_cast<std::uint32_t>(arguments.size());
                if (reference) {
                    // The parameter's position serves as its global slot, so references in one
                    // call stay apart. A type other than float or bool is sent as a ref int.
                    arguments.push_back({type == "float" ? 5 : type == "bool" ? 6 : 4, index});
                } else if (type.rfind("array", 0) == 0) {
                    arguments.push_back({7, 0});
                } else if (type == "string") {
                    arguments.push_back({3, 7});
                } else if (type == "float") {
                    arguments.push_back({1, 0x42C80000});  // 100.0
                } else if (type == "bool") {
                    arguments.push_back({2, 1});
                } else {
                    // The first argument is 5, the part all these calls work on; later ints are 3.
                    arguments.push_back({0, index == 0 ? 5u : 3u});
                }
                at = end + 1;
            }
            if (!arguments.empty()) {
                // Replaces the last argument whatever its declared kind, so a lone argument
                // becomes the slot value instead of 5.
                arguments.back() = {0, slot};
            }
            // An input makes at most 64 calls.
            if (plain.empty() || inSeed == 60) {
                plain.emplace_back();
                inSeed = 0;
            }
            ++inSeed;
            std::vector<std::uint8_t>& out = plain.back();
            out.push_back(static_cast<std::uint8_t>(entry.number & 0xFF));
            out.push_back(static_cast<std::uint8_t>((entry.number >> 8) & 0xFF));
            out.push_back(static_cast<std::uint8_t>(arguments.size()));
            for (const auto& [kind, word] : arguments) {
                out.push_back(static_cast<std::uint8_t>(kind));
                for (int i = 0; i < 4; ++i) {
                    out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
                }
            }
        }
    }
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (!fuzzharness::WriteSeed(folder, "plain" + std::to_string(i), plain[i])) {
            return false;
        }
    }
    return fuzzharness::WriteSeed(folder, "layers", layers) &&
           fuzzharness::WriteSeed(folder, "parts", parts) &&
           fuzzharness::WriteSeed(folder, "messages", messages);
}
