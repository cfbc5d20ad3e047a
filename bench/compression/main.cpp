// The engine's whole-buffer compression against zlib itself on the engine's own
// kinds of data: a program body, a picture's colour plane, scenario text and
// bytes that do not pack (sound, movies). Per kind of data: the inflate of a
// zlib level 6 stream, and the deflate at each compressor kind's level, with the
// packed sizes. Processor time, best of a few runs.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "../figure.h"
#include "base/sjis_literal.h"
#include "base/zlib_compressor.h"
#include "cgconv/convert.h"
#include "cgconv/picture_writers.h"
#include "graphics/software_surface.h"
#include "images/qnt_format.h"
#include "qcfasm/program_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// How often Best repeats each timed piece of work; the shortest of the seven runs is the one
// reported.
constexpr int kRuns = 7;

double NowMilliseconds()
{
    return static_cast<double>(std::clock()) * 1e3 / CLOCKS_PER_SEC;
}

// Keeps the minimum because interruptions and cold caches can only add time to a run. The callable
// runs kRuns times, so it must be repeatable, and whatever it stores through its captures is left
// from the last run, which main relies on for its checks.
template <typename F>
double Best(F&& run)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const double start = NowMilliseconds();
        run();
        best = std::min(best, NowMilliseconds() - start);
    }
    return best;
}

// Builds a program of 20000 small functions, then unpacks the file it has just built to get the
// plain body. Operands and names vary with the function number, so the data has the regular shape
// of code without being one repeated block. An empty result means the inflate failed, and main
// stops on it.
Bytes ProgramBody()
{
    qcfasm::CProgramWriter writer;
    writer.AddEngineCallbacks();
    for (int number = 0; number < 20000; ++number) {
        ryn3vm::FunctionDesc function;
        function.name = "scene" + std::to_string(number / 100) + "::Step" + std::to_string(number);
        function.returnType = ryn3vm::CObjType(ryn3vm::typecode::kInt);
        qcfasm::AddLocal(function, qcfasm::MakeVariable("count", ryn3vm::CObjType(ryn3vm::typecode::kInt)));
        writer.Emit(ryn3vm::Opcode::FunctionStart, {number});
        // Read after FunctionStart is emitted, so the address points just past that instruction.
        function.address = writer.GetCodeSize();
        writer.Emit(ryn3vm::Opcode::PushLocalPageNumber);
        writer.Emit(ryn3vm::Opcode::Push, {number % 8});
        writer.Emit(ryn3vm::Opcode::Ref, {1});
        writer.Emit(ryn3vm::Opcode::Push, {number * 7});
        writer.Emit(ryn3vm::Opcode::IntPlus);
        // Spreads the call targets over the valid function numbers: function 1000 calls 31000 %
        // 20000 = 11000.
        writer.Emit(ryn3vm::Opcode::CallFunc, {(number * 31) % 20000});
        writer.Emit(ryn3vm::Opcode::Return);
        writer.Emit(ryn3vm::Opcode::FunctionEnd, {number});
        writer.AddFunction(std::move(function));
    }
    writer.mainFunction = 3;
    const Bytes file = writer.Build();
    std::uint32_t unpacked = 0;
    // The unpacked size is four bytes at offset 8 and the zlib stream starts at offset 16. The
    // exact size matters, as InflateExact is given the whole body as its target.
    std::memcpy(&unpacked, file.data() + 8, 4);
    Bytes body(unpacked);
    if (!grendo::InflateExact(body.data(), body.size(), file.data() + 16, file.size() - 16)) {
        body.clear();
    }
    return body;
}

// The colour plane of a QNT of something like game art (the picture benchmark's painting).
Bytes PicturePlane()
{
    constexpr int kWidth = 1280;
    constexpr int kHeight = 720;
    auto* source = new surfacefactory::CSurface;
    if (!source->Create(kWidth, kHeight, surfacefactory::SurfaceKind::ColourAndAlpha)) {
        return {};
    }
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* p = source->GetPixelAddress(0, y);
        for (int x = 0; x < kWidth; ++x, p += 4) {
            noise = noise * 1664525u + 1013904223u;
            // The top three bits give 0 to 7, so the grain is -4 to 3. It keeps the smooth
            // gradients from packing unrealistically well.
            const int grain = static_cast<int>(noise >> 29) - 4;
            // Tiles of 240 x 180 form diagonal bands with every third one flat: at (500, 200) the
            // sum is 2 + 1 = 3, so the pixel is on a panel.
            const bool panel = (x / 240 + y / 180) % 3 == 0;
            // The clamp matters at the dark edge: 0 with a grain of -4 would otherwise wrap to 252
            // in a byte. The gradient itself stays below 255, as 1279 * 255 / 1280 is 254.
            p[0] = static_cast<std::uint8_t>(std::clamp((panel ? 230 : x * 255 / kWidth) + grain, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp((panel ? 210 : y * 255 / kHeight) + grain, 0, 255));
            p[2] =
                static_cast<std::uint8_t>(std::clamp((panel ? 180 : (x + y) * 255 / 2000) + grain, 0, 255));
            p[3] = 255;
        }
    }
    Bytes png;
    Bytes qnt;
    const bool made =
        cgconv::EncodePNG(*source, png) && cgconv::ConvertPicture(png, cgconv::Format::QNT, 0, qnt);
    source->Release();
    qnt::Header header;
    if (!made || !qnt::ParseHeader(qnt.data(), static_cast<int>(qnt.size()), header)) {
        return {};
    }
    // Room for three channels over both sides as rounded by GridSide. InflateWhole reports how
    // much it really wrote, and the plane is cut to that, so no unused tail gets into the
    // measurements.
    Bytes plane(static_cast<std::size_t>(qnt::GridSide(kWidth) * qnt::GridSide(kHeight) * 3));
    std::size_t produced = 0;
    if (!grendo::InflateWhole(plane.data(), plane.size(), qnt.data() + header.header_size,
                              static_cast<std::size_t>(header.colour_size), produced)) {
        return {};
    }
    plane.resize(produced);
    return plane;
}

Bytes ScenarioText()
{
    std::string text;
    for (int i = 0; text.size() < 4u << 20; ++i) {
        text += "【人物"_sj + std::to_string(i % 12) + "】「今日は"_sj + std::to_string(i % 97) +
                "番目の朝だ。」\n@wait "_sj + std::to_string(i % 5 * 100) + "\n";
    }
    return Bytes(text.begin(), text.end());
}

Bytes Noise()
{
    Bytes bytes(4u << 20);
    // The xorshift state must not start at zero, since shifts and exclusive-ors would keep it
    // there and fill the buffer with zeros. A fixed seed gives the same bytes in each run.
    std::uint32_t seed = 2463534242u;
    for (std::uint8_t& byte : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

Bytes ZlibDeflate(const Bytes& input, int level)
{
    Bytes packed(compressBound(static_cast<uLong>(input.size())));
    // Goes in as the capacity and comes back as the packed size. compressBound covers the worst
    // case, so input that does not pack still fits.
    uLongf length = static_cast<uLongf>(packed.size());
    if (compress2(packed.data(), &length, input.data(), static_cast<uLong>(input.size()), level) != Z_OK) {
        return {};
    }
    packed.resize(length);
    return packed;
}

}  // namespace

int main()
{
    struct Data {
        const char* name;
        Bytes bytes;
    };
    const Data data[] = {{"program_body", ProgramBody()},
                         {"qnt_plane", PicturePlane()},
                         {"scenario_text", ScenarioText()},
                         {"noise", Noise()}};
    // Indexed by the engine's compressor kind. In zlib, -1 asks for the default level, 1 is the
    // fastest, 9 the tightest and 0 stores without packing.
    constexpr int kZlibLevels[] = {-1, 1, 9, 0};
    bool ok = true;
    for (const Data& d : data) {
        if (d.bytes.empty()) {
            std::fprintf(stderr, "%s: no data\n", d.name);
            return 1;
        }
        std::printf("%s: %.2f MB\n", d.name, d.bytes.size() / 1e6);
        // zlib's inflate is the one the engine used for every whole buffer.
        const Bytes packed = ZlibDeflate(d.bytes, 6);
        Bytes output(d.bytes.size());
        common::CInterfacePtr<IDecompressor> zlib = grendo::CreateZlibDecompressor();
        const double zlibInflate = Best([&] {
            // The call stands before "&& ok" so that it still runs after an earlier failure; the
            // other way round, short-circuiting would time an empty loop.
            ok = zlib->Decompress(output.data(), static_cast<std::int32_t>(output.size()), packed.data(),
                                  static_cast<std::int32_t>(packed.size())) &&
                 ok;
        });
        const double fastInflate = Best([&] {
            ok = grendo::InflateExact(output.data(), output.size(), packed.data(), packed.size()) && ok;
        });
        ok = ok && output == d.bytes;
        bench::PrintTimeFigure((std::string("compression.") + d.name + ".inflate_vs_zlib").c_str(),
                               fastInflate, zlibInflate, "<=1");
        for (int kind = 0; kind < 4; ++kind) {
            common::CInterfacePtr<ICompressor> compressor = grendo::CreateZlibCompressor(kind);
            common::CInterfacePtr<IMemory> ours;
            const double oursTime = Best([&] {
                // Each run replaces the block of the one before, and the last one is kept for the
                // size and round-trip checks below.
                ours = compressor->Compress(d.bytes.data(), static_cast<std::int32_t>(d.bytes.size()));
            });
            // zlib's output block is made once, outside the timing, as it need not be cleared.
            Bytes theirs(compressBound(static_cast<uLong>(d.bytes.size())));
            uLongf theirSize = 0;
            const double zlibTime = Best([&] {
                // Set again in every run because compress2 overwrites it with the packed size,
                // which the next run would otherwise take for the buffer's capacity.
                theirSize = static_cast<uLongf>(theirs.size());
                ok = compress2(theirs.data(), &theirSize, d.bytes.data(), static_cast<uLong>(d.bytes.size()),
                               kZlibLevels[kind]) == Z_OK &&
                     ok;
            });
            theirs.resize(theirSize);
            ok = ok && ours && !theirs.empty();
            if (!ok) {
                // Leaves only the loop over kinds. ok stays false, so later data still gets its
                // inflate figure but stops here at kind 0, and main ends with 1.
                break;
            }
            // What the engine writes, zlib itself must read.
            Bytes back(d.bytes.size());
            uLongf length = static_cast<uLongf>(back.size());
            // Assigning ok afresh cannot hide an earlier failure, since the check above has
            // already left the loop if there was one.
            ok = uncompress(back.data(), &length, ours->GetData(), static_cast<uLong>(ours->GetSize())) ==
                     Z_OK &&
                 length == back.size() && back == d.bytes;
            std::printf("  kind %d (zlib level %d): %8d bytes against zlib's %8zu\n", kind, kZlibLevels[kind],
                        ours->GetSize(), theirs.size());
            const std::string name = std::string("compression.") + d.name + ".deflate_kind" +
                                     std::to_string(kind) + "_vs_zlib_level" +
                                     std::to_string(kZlibLevels[kind]);
            bench::PrintTimeFigure(name.c_str(), oursTime, zlibTime, "<=1");
        }
    }
    if (!ok) {
        std::fprintf(stderr, "a stream did not round-trip\n");
        return 1;
    }
    return 0;
}
