// The bytes as "LumboEngine" calls into the dispatcher over a real engine
// object with one plug-in and a few instances: a function number, then
// arguments by the declared kinds, at times of another kind or count. Every
// call must answer; nothing may read past its frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "data/qpa_factory.h"
#include "data/qpa_test_folder.h"
#include "engine3d/core/pellam_model_engine.h"
#include "engine3d/library/lumboengine_library.h"
#include "engine3d/scene/app.h"
#include "engine3d/scene/app_component.h"
#include "engine3d/scene/app_test_host.h"
#include "engine3d/scene/model_skeleton.h"
#include "engine3d/scene/recording_renderer.h"
#include "graphics/graph_engine.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/graph.h"
#include "platform/gpu/recording_device.h"
#include "platform/message_box.h"
#include "qcfasm/program_writer.h"
#include "qpapack/archive_writer.h"
#include "qpapack/zlb_writer.h"
#include "seed_writer.h"
#include "vm/array_page.h"
#include "vm/global_page.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"

namespace {

namespace typecode = ryn3vm::typecode;

// A single static harness holds the script program, page table, recording device and engine app
// for the whole process, while each input gets a new plug-in 0. CReader cuts the input into call
// records, MakeArgument turns each kind and word into a script argument backed by the shared page
// table, and LumboEngineDispatch runs the call. Append and Arguments write the same record layout
// for the seeds, so reader and writer must change together. kSlots is how many cells of the shared
// global page the int, float and bool reference arguments may point into.
constexpr int kSlots = 16;

// The recording parts, except that instances get the model library's
// skeleton: without a model it has no bones, but its links can be added,
// changed and erased.
class CSkeletonParts final : public lumboengine::ISceneParts {
public:
    // Only MakeSkeleton departs from the wrapped services; the other three calls are passed on
    // unchanged.
    class CServices final : public lumboengine::IInstanceServices {
    public:
        explicit CServices(lumboengine::IInstanceServices& fakes) : fakes_(fakes) {}
        std::unique_ptr<lumboengine::IInstanceSkeleton> MakeSkeleton() override
        {
            return std::make_unique<lumboengine::CModelSkeleton>();
        }
        std::unique_ptr<lumboengine::IMotionSlot> MakeMotionSlot() override
        {
            return fakes_.MakeMotionSlot();
        }
        const lumboengine::IInstanceModel* GetModel(const lumboengine::CResourceCacheEntry* polyData) override
        {
            return fakes_.GetModel(polyData);
        }
        lumboengine::SEffectRange GetEffectRange(const lumboengine::CParticleEffect& effect) override
        {
            return fakes_.GetEffectRange(effect);
        }

    private:
        // Not owned: the wrapped services must outlive this object.
        lumboengine::IInstanceServices& fakes_;
    };

    lumboengine::IInstanceServices& GetInstanceServices() override { return services; }
    std::unique_ptr<lumboengine::ICollisionWorld> MakeCollisionWorld() override
    {
        return recording.MakeCollisionWorld();
    }
    std::unique_ptr<lumboengine::ISceneRenderer> MakeRenderer() override { return recording.MakeRenderer(); }

    scenetest::CRecordingSceneParts recording;
    // Declared after recording because it keeps a reference into it: members are built in this
    // order and destroyed in reverse.
    CServices services{recording.services};
};

// Reading past the end gives zeros instead of failing, so an input cut in the middle of a call
// still makes a whole call. The bytes are not copied and must stay alive while the reader is used.
class CReader {
public:
    CReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Lowest byte first, matching Append: the bytes 00 00 B4 42 give 0x42B40000, which is 90.0 as
    // a float.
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

// A page heap for the arguments and the engine object, made once.
struct SHarness {
    SHarness()
    {
        // Set before anything else is built, so a message box raised during set-up is answered
        // with OK too.
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
        // The smallest program the page table can work from here: one group holding one int
        // global.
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
        // The program declares one global, but reference arguments use indexes 0 to 15, so the
        // block is enlarged to 4 * 16 = 64, four for each slot.
        table->GetGlobalPage(globals)->GetBlock().Resize(4 * kSlots);

        qpapack::CArchiveWriter archive(3);
        const std::vector<std::uint8_t> entry = {1, 2, 3, 4};
        archive.Add(qpapack::MakeZlbEntryName("chara\\girl\\girl.pol"),
                    qpapack::MakeZlbEntry(entry.data(), entry.size()));
        // The archive is on disk before the host services and the app are made.
        archive.Write(folder.Engine() + "\\code3D.qpa");
        apptest::CreateHostServices(host);
        graphengined3d11::EngineServices services{devices, std::make_shared<apptest::CShaders>()};
        host.graphEngine = new graphengined3d11::CGraphEngine(
            common::CSize(640, 480), common::CSize(640, 480), 1, 0, &option, false, services);
        host.graphEngine->Initialize();
        lumboengine::CreateApp(&host);
        // Set before the first plug-in is created, so that its scene can be built from these
        // parts. The app gets a pointer to a harness member, which is why the destructor releases
        // the engine object first.
        lumboengine::GetApp()->SetSceneParts(&parts);
    }
    // The engine object and its job thread go before what they use.
    ~SHarness()
    {
        apptest::ReleaseEngineObject(host);
        // Cleared before the members are destroyed, so the current table never points at a freed
        // one.
        ryn3vm::SetCurrentPageTable(nullptr);
    }

    // The table keeps a pointer to this image; being declared first, the image is destroyed after
    // it.
    ryn3vm::CProgramImage image;
    std::unique_ptr<ryn3vm::CPageTable> table;
    int globals = -1;
    qpatest::CGameFolder folder;
    std::shared_ptr<platform::gpu::RecordingDeviceFactory> devices =
        std::make_shared<platform::gpu::RecordingDeviceFactory>();
    apptest::COption option;
    apptest::CHost host;
    CSkeletonParts parts;
};

// Kinds: 0 int, 1 float, 2 bool, 3 string, 4 ref int, 5 ref float, 6 ref bool,
// 7 int array, 8 float array, 9 string array, 10 ref string; the value
// follows as one word.
ryn3vm::ScriptArgument MakeArgument(SHarness& h, std::uint8_t kind, std::uint32_t word)
{
    ryn3vm::ScriptArgument argument;
    // The remainder gives every byte a meaning: 14 % 11 is 3, a string.
    switch (kind % 11) {
        case 0:
            argument.descriptor = ryn3vm::CObjType(typecode::kInt);
            argument.value = word;
            break;
        case 1:
            argument.descriptor = ryn3vm::CObjType(typecode::kFloat);
            // The word is taken as the float's bits, not converted, so infinities and NaN can be
            // sent: 0x7FC00000 arrives as NaN, not as 2143289344.0.
            argument.value = word;
            break;
        case 2:
            argument.descriptor = ryn3vm::CObjType(typecode::kBool);
            argument.value = word & 1;
            break;
        case 3:
            argument.descriptor = ryn3vm::CObjType(typecode::kString);
            // The word is written as a signed decimal, so 0xFFFFFFFF becomes the text "-1".
            argument.page = h.table->CreateStringPage(std::to_string(static_cast<std::int32_t>(word)));
            break;
        case 7:
        case 8:
        case 9: {
            static const int kElements[] = {typecode::kInt, typecode::kFloat, typecode::kString};
            const int element = kElements[kind % 11 - 7];
            const int page = h.table->CreateArrayPage(ryn3vm::CObjType(element));
            // Zero to seven elements. A count of 0 skips Alloc and sends an array page that was
            // never allocated.
            const int count = static_cast<int>(word % 8);
            if (count > 0 && h.table->GetArrayPage(page)->Alloc(count) && element == typecode::kInt) {
                for (int i = 0; i < count; ++i) {
                    // Only int arrays are filled, counting up from the word's upper 24 bits. For
                    // 0x00000104 the count is 0x104 % 8 = 4 and the start is 1, giving 1, 2, 3, 4.
                    // The start is at most 0xFFFFFF, so adding i cannot overflow.
                    h.table->GetArrayPage(page)->SetInt(i, static_cast<std::int32_t>(word >> 8) + i);
                }
            }
            argument.descriptor = ryn3vm::CObjType(typecode::kRefArray, -1, {ryn3vm::CObjType(element)});
            argument.page = page;
            break;
        }
        case 10:
            argument.descriptor = ryn3vm::CObjType(typecode::kRefString);
            argument.page = h.table->CreateStringPage("");
            break;
        // Kinds 4 to 6, the references to a number or bool, which point into the global page
        // instead of getting a page of their own.
        default: {
            static const int kCodes[] = {typecode::kRefInt, typecode::kRefFloat, typecode::kRefBool};
            argument.descriptor = ryn3vm::CObjType(kCodes[kind % 11 - 4]);
            // All these arguments share one page that has to last for the whole process, so each
            // adds its own count instead of borrowing the harness's.
            h.table->AddRef(h.globals);
            argument.page = h.globals;
            // Word 18 picks slot 2. Equal remainders alias the same slot, even between references
            // of different kinds.
            argument.index = static_cast<int>(word % kSlots);
            break;
        }
    }
    return argument;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SHarness harness;
    lumboengine::CApp* app = lumboengine::GetApp();
    // A fresh plug-in 0 with three instances for every input.
    app->ReleasePlugin(0);
    // The seeds name plug-in 0, so an input is skipped if the new one gets another number.
    if (app->CreatePlugin() != 0) {
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        std::vector<ryn3vm::ScriptArgument> frame;
        frame.push_back(MakeArgument(harness, 0, 0));
        ryn3vm::ScriptValue result;
        // Function 7 with plug-in number 0 makes one instance; going through the dispatcher sets
        // it up the way a script call would.
        lumboengine::LumboEngineDispatch(&result, 7, &frame);
    }
    CReader in(data, size);
    // The limit bounds the time of one input; bytes after the 64th call are ignored.
    for (int calls = 0; calls < 64 && !in.AtEnd(); ++calls) {
        // The low byte is read in a statement of its own because the operands of | have no fixed
        // order of evaluation.
        const std::uint32_t low = in.Byte();
        // Numbers past the end and negative ones are part of what a program may send.
        const int function = static_cast<std::int16_t>(low | (in.Byte() << 8));
        const int count = in.Byte() % 16;
        std::vector<ryn3vm::ScriptArgument> frame;
        for (int i = 0; i < count; ++i) {
            // Read before the call below, since function arguments may be evaluated in either
            // order and the kind byte comes first.
            const std::uint8_t kind = in.Byte();
            frame.push_back(MakeArgument(harness, kind, in.Word()));
        }
        ryn3vm::ScriptValue result;
        lumboengine::LumboEngineDispatch(&result, function, &frame);
    }
    // Work left on the job thread must end with this input, or it would run on into the next one,
    // which starts by releasing the plug-in.
    app->GetJobThread().WaitIdle();
    return 0;
}

namespace {

// Three header bytes, then five for each argument, so a call with two arguments takes 13. The
// reader takes the count modulo 16, so the two stay in step only up to 15 arguments.
void Append(std::vector<std::uint8_t>& out, int function,
            const std::vector<std::pair<int, std::uint32_t>>& arguments)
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

// The arguments of a declaration by kind: P 0, I `instance`, other ints 1,
// floats 90.0, strings the number 7, arrays of two elements.
std::vector<std::pair<int, std::uint32_t>> Arguments(const std::string& declaration, std::uint32_t instance)
{
    const std::size_t open = declaration.find('(');
    // Expects the closing parenthesis to be the last character: "f(int a)" has 8 characters with
    // the opening one at 1, so 5 are taken from position 2, "int a". An empty list skips the loop
    // and gives no arguments.
    const std::string list = declaration.substr(open + 1, declaration.size() - open - 2);
    std::vector<std::pair<int, std::uint32_t>> arguments;
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(',', at);
        end = end == std::string::npos ? list.size() : end;
        std::string parameter = list.substr(at, end - at);
        parameter.erase(0, parameter.find_first_not_of(' '));
        // For "ref float x" the type starts at 4 and is "float", and the name after the last space
        // is "x".
        const bool reference = parameter.rfind("ref ", 0) == 0;
        const std::size_t start = reference ? 4 : 0;
        const std::string type = parameter.substr(start, parameter.find(' ', start) - start);
        const std::string name = parameter.substr(parameter.rfind(' ') + 1);
        // Used as the word of a reference, so the reference parameters of one call get different
        // slots and do not overwrite each other's results.
        const auto index = static_cast<std::uint32_t>(arguments.size());
        if (reference) {
            arguments.push_back({type == "float"    ? 5
                                 : type == "bool"   ? 6
                                 : type == "string" ? 10
                                                    : 4,
                                 index});
        } else if (type == "array<int>") {
            arguments.push_back({7, 2});
        } else if (type == "array<float>") {
            arguments.push_back({8, 2});
        } else if (type == "array<string>") {
            arguments.push_back({9, 2});
        } else if (type == "string") {
            arguments.push_back({3, 7});
        } else if (type == "float") {
            arguments.push_back({1, 0x42B40000});  // 90.0
        } else if (type == "bool") {
            arguments.push_back({2, 1});
        } else if (name == "plugin") {
            arguments.push_back({0, 0});
        } else if (name == "instance") {
            arguments.push_back({0, instance});
        } else {
            arguments.push_back({0, 1});
        }
        at = end + 1;
    }
    return arguments;
}

}  // namespace

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    // Every function in turn on instance 1, then on a missing instance; a
    // seed holds at most 60 calls.
    std::vector<std::vector<std::uint8_t>> seeds;
    int inSeed = 0;
    for (const std::uint32_t instance : {1u, 9u}) {
        for (const ryn3vm::SLibraryFunction& entry : lumboengine::LumboEngineLibrary().Functions()) {
            // Sixty stays below the 64 calls the target runs for one input, so no call at the end
            // of a seed is dropped.
            if (seeds.empty() || inSeed == 60) {
                seeds.emplace_back();
                inSeed = 0;
            }
            ++inSeed;
            Append(seeds.back(), entry.number, Arguments(entry.declaration, instance));
        }
    }
    std::vector<std::uint8_t> odd;
    Append(odd, 248, {{0, 0}});
    // Read back through a signed 16-bit number, this is function -1 with no arguments.
    Append(odd, 0xFFFF, {});
    Append(odd, 18, {{0, 0}, {0, 1}, {5, 0}});
    Append(odd, 9, {{0, 0}, {7, 0x00000104}, {9, 1}});
    Append(odd, 136, {{0, 0}, {1, 0x7F800000}});
    // The first two floats are the largest finite value and NaN; the call above sends positive
    // infinity.
    Append(odd, 184, {{0, 0}, {1, 0x7F7FFFFF}, {1, 0x7FC00000}, {1, 0}, {1, 0}, {1, 0}});
    // Links of instance 1's skeleton made, changed and erased, numbers past
    // them, and a skeleton without a model file to save.
    std::vector<std::uint8_t> links;
    Append(links, 106, {{0, 0}, {0, 1}});
    Append(links, 106, {{0, 0}, {0, 1}});
    Append(links, 101, {{0, 0}, {0, 1}, {0, 1}, {0, 1}});
    // The three floats are 1.0, NaN and negative infinity.
    Append(links, 103, {{0, 0}, {0, 1}, {0, 0}, {1, 0x3F800000}, {1, 0x7FC00000}, {1, 0xFF800000}});
    Append(links, 105, {{0, 0}, {0, 1}, {0, 0}, {0, 0x7FFFFFFF}});
    // Three float references to slots 0, 1 and 2, so each result has its own place.
    Append(links, 98, {{0, 0}, {0, 1}, {0, 0}, {5, 0}, {5, 1}, {5, 2}});
    Append(links, 107, {{0, 0}, {0, 1}, {0, 0}});
    Append(links, 107, {{0, 0}, {0, 1}, {0, 1}});
    // The last argument arrives as -1 when read as a signed int.
    Append(links, 96, {{0, 0}, {0, 1}, {0, 0xFFFFFFFF}});
    Append(links, 133, {{0, 0}, {0, 2}, {0, 1}, {0, 0}, {0, 1}});
    Append(links, 83, {{0, 0}, {0, 1}, {0, 0}, {2, 1}});
    Append(links, 81, {{0, 0}, {0, 1}});
    Append(links, 79, {{0, 0}, {0, 1}, {3, 7}});
    if (!fuzzharness::WriteSeed(folder, "links", links)) {
        return false;
    }
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        if (!fuzzharness::WriteSeed(folder, "calls" + std::to_string(i), seeds[i])) {
            return false;
        }
    }
    return fuzzharness::WriteSeed(folder, "odd", odd);
}
