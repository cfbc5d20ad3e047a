// Feeds the 3-D resource manager's picture steps: the input is a u32 length,
// a colour picture of that length and an alpha map picture after it; both are
// decoded, combined plain and inverted, given their own alpha, then reduced
// at the level the last byte gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/core/resource_manager.h"
#include "graphics/software_surface.h"
#include "images/encode_cg.h"
#include "seed_writer.h"

namespace {

// Decodes two pictures from one input and puts them through the resource manager's alpha and
// reduction steps, looking for crashes only, as no result is compared. The surface factory, graph
// and decoder are built once and shared by all runs and by the seed writer, while the resource
// manager is new for each input. The seed writer draws patterned pictures, encodes them and joins
// them in the layout that the fuzz entry takes apart.
struct SPictureTools {
    common::CInterfacePtr<ISurfaceFactory> surfaces{new surfacefactory::CSurfaceFactory()};
    common::CInterfacePtr<IGraph> graph;
    common::CInterfacePtr<IDecodeCG> decoder;

    // The factory is already set by its member initializer when this body runs, so the decoder can
    // be given it. The graph has to be created before it can be fetched.
    SPictureTools()
    {
        graph::CreateGraph();
        graph = graph::GetGraph();
        decoder = common::CInterfacePtr<IDecodeCG>(new decodecg::CDecodeCG(surfaces));
    }
};

SPictureTools& Tools()
{
    static SPictureTools tools;
    return tools;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5) {
        return 0;
    }
    std::uint32_t first = 0;
    std::memcpy(&first, data, 4);
    const std::size_t rest = size - 4;
    // The order of the tests matters: with first at most rest, the subtraction cannot wrap below
    // zero. A first of 10 with a rest of 6 is refused; 6 with 6 passes and leaves the map empty.
    // The other two keep both lengths within the int that Decode takes.
    if (first > rest || rest - first > 0x7FFFFFFF || first > 0x7FFFFFFF) {
        return 0;
    }
    SPictureTools& tools = Tools();
    lumboengine::CResourceManager manager({}, tools.surfaces, tools.graph, tools.decoder, false);
    manager.SetErrorReport([](const std::string&) {});
    // Gives 0 to 39, so 255 becomes 15. The byte is not taken off the data: it is also the last
    // byte of whatever picture ends the input.
    const int level = data[size - 1] % 40;
    common::CInterfacePtr<ISurface> colour(tools.decoder->Decode(data + 4, static_cast<int>(first)));
    common::CInterfacePtr<ISurface> map(
        tools.decoder->Decode(data + 4 + first, static_cast<int>(rest - first)));
    // Only the colour picture is required; without a map the combining steps below are passed
    // over.
    if (!colour) {
        return 0;
    }
    // All four results are made before the first pass of the loop. Detach hands each one over as a
    // raw pointer, so that they fit in one list with the nulls.
    for (ISurface* result :
         {manager.MakeOwnAlphaSurface(colour.Get()).Detach(),
          map ? manager.CombineAlphaMap(colour.Get(), map.Get()).Detach() : nullptr,
          map ? manager.CombineInvertedAlphaMap(colour.Get(), map.Get()).Detach() : nullptr,
          map ? manager.CombineInvertedAlphaMap(map.Get(), colour.Get()).Detach() : nullptr}) {
        // Takes back the ownership that Detach gave up, so the surface is released at the end of
        // each pass.
        common::CInterfacePtr<ISurface> held(result);
        if (held) {
            manager.CreateReducedSurface(held.Get(), level);
        }
    }
    // Reduces the decoded picture itself, one level further than the combined ones, at 1 to 40.
    manager.CreateReducedSurface(colour.Get(), level + 1);
    return 0;
}

// Seeds: pairs of pictures written by the QNT encoder, of equal and of unequal
// size, with and without alpha.
extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    SPictureTools& tools = Tools();
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    if (!encoder) {
        return false;
    }
    // Returns an empty vector if the encoder fails, which the loop over the pairs checks for.
    auto picture = [&](int width, int height, bool alpha, int seed) {
        common::CInterfacePtr<ISurface> surface(alpha
                                                    ? tools.surfaces->CreateSurface(width, height, 32)
                                                    : tools.surfaces->CreatePixelSurface(width, height, 32));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* pixel = surface->GetPixelAddress(x, y);
                for (int i = 0; i < 4; ++i) {
                    // The cast keeps the low 8 bits, so the pattern wraps: x 15, y 7, i 3 and seed
                    // 1 add up to 618, stored as 106.
                    pixel[i] = static_cast<std::uint8_t>(x * 17 + y * 29 + i * 53 + seed);
                }
            }
        }
        common::CInterfacePtr<IMemory> bytes(encoder->Encode(surface.Get()));
        return bytes ? std::vector<std::uint8_t>(bytes->GetData(), bytes->GetData() + bytes->GetSize())
                     : std::vector<std::uint8_t>();
    };
    struct SPair {
        const char* name;
        std::vector<std::uint8_t> colour;
        std::vector<std::uint8_t> map;
        std::uint8_t level;
    };
    const SPair pairs[] = {
        {"same_size", picture(16, 8, false, 1), picture(16, 8, false, 2), 2},
        {"alpha_map", picture(16, 8, true, 3), picture(16, 8, true, 4), 3},
        {"mixed", picture(8, 8, false, 5), picture(8, 8, true, 6), 33},
        {"other_size", picture(16, 16, true, 7), picture(8, 8, false, 8), 1},
    };
    for (const SPair& pair : pairs) {
        if (pair.colour.empty() || pair.map.empty()) {
            return false;
        }
        std::vector<std::uint8_t> input(4);
        const auto length = static_cast<std::uint32_t>(pair.colour.size());
        // Copied in the machine's byte order, just as the fuzz entry reads it back.
        std::memcpy(input.data(), &length, 4);
        input.insert(input.end(), pair.colour.begin(), pair.colour.end());
        input.insert(input.end(), pair.map.begin(), pair.map.end());
        // Must come last, since the fuzz entry looks for the level in the final byte.
        input.push_back(pair.level);
        if (!fuzzharness::WriteSeed(folder, pair.name, input)) {
            return false;
        }
    }
    return true;
}
