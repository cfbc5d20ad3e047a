// The container fuzz targets' manager: an in-memory archive with a plain base "base", a trimmed base
// "trim" and the input itself as "input", so a container may name either base or itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/interface_ptr.h"
#include "cgconv/container_writers.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "images/cg_manager.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "images/graph.h"
#include "qpapack/memory_archive.h"

namespace cgfuzz {

// Inputs past this are no CG worth the time.
inline constexpr size_t kMaxInput = 1 << 20;

inline std::vector<uint8_t> EncodeQNT(ISurface& surface)
{
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    common::CInterfacePtr<IMemory> bytes(encoder->Encode(&surface));
    return bytes ? std::vector<uint8_t>(bytes->GetData(), bytes->GetData() + bytes->GetSize())
                 : std::vector<uint8_t>();
}

struct SBases {
    std::vector<uint8_t> plain;
    std::vector<uint8_t> trimmed;
};

inline const SBases& Bases()
{
    static const SBases bases = [] {
        surfacefactory::CreateSurfaceFactory();
        graph::CreateGraph();
        decodecg::CreateDecodeCG();
        common::CInterfacePtr<surfacefactory::CSurface> picture(new surfacefactory::CSurface);
        picture->Create(32, 32, surfacefactory::SurfaceKind::ColourAndAlpha);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                uint8_t* p = picture->GetPixelAddress(x, y);
                p[0] = static_cast<uint8_t>(x * 8);
                p[1] = static_cast<uint8_t>(y * 8);
                p[3] = x >= 4 && y >= 2 ? 255 : 0;
            }
        }
        SBases made;
        made.plain = EncodeQNT(*picture.Get());
        cgconv::BuildPCF(*picture.Get(), "trim", made.trimmed);
        return made;
    }();
    return bases;
}

// A manager over the three entries, made fresh for each input so nothing stays cached between inputs.
inline std::unique_ptr<cgmanager::CCGManager> MakeManager(const uint8_t* data, size_t size)
{
    const SBases& bases = Bases();
    common::CInterfacePtr<qpapack::CMemoryArchive> archive(new qpapack::CMemoryArchive);
    archive->Add("base", bases.plain);
    archive->Add("trim", bases.trimmed);
    archive->Add("input", std::vector<uint8_t>(data, data + size));
    auto manager = std::make_unique<cgmanager::CCGManager>();
    manager->Init(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), false);
    return manager;
}

// What the manager does with the input as a CG: its surface, size and info.
inline void RunManager(cgmanager::CCGManager& manager)
{
    manager.LoadSurface("input");
    int width = 0;
    int height = 0;
    manager.GetCGSize("input", width, height);
    manager.LoadInfo("input");
}

}  // namespace cgfuzz
