// The container CGs "dcf ", "pcf " and "ccr ": their chunks, their loaders, and the info records and
// sizes read from the first bytes of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/interface_ptr.h"
#include "base/zlib_compressor.h"
#include "graphics/software_surface.h"
#include "graphics/surface.h"
#include "graphics/surface_factory.h"
#include "images/cg_info.h"
#include "images/decode_cg.h"

namespace cgmanager {

class CCGManager;

enum class EContainerKind { None, DCF, PCF, CCR };

// From the first four bytes; None for anything shorter than 4 bytes.
EContainerKind GetContainerKind(const uint8_t* data, size_t size);

// Every flag of a DCF stands for one 16 x 16 block of a surface the factory can make, so the unpacked
// flag data (count and flags) never needs to be larger than this.
inline constexpr int32_t kMaxDCFUnpackedSize =
    4 + (surfacefactory::kMaxSurfaceSide / 16) * (surfacefactory::kMaxSurfaceSide / 16);

// A DCF: the difference picture with its unchanged blocks taken from the base CG. Lives for one load.
class CDCFLoader {
public:
    CDCFLoader();
    common::CInterfacePtr<ISurface> Load(const uint8_t* data, size_t size, CCGManager& manager,
                                         IDecodeCG2& decoder);

private:
    common::CInterfacePtr<IDecompressor> m_decompressor;
};

// A PCF: the stored inner picture as it is; users place it by the info record's margins.
common::CInterfacePtr<ISurface> LoadPCFSurface(const uint8_t* data, size_t size, IDecodeCG2& decoder);

// A CCR: a new surface of the cut's size holding the part of the source CG the cut covers.
class CCCRLoader {
public:
    CCCRLoader();
    common::CInterfacePtr<ISurface> Load(const uint8_t* data, size_t size, CCGManager& manager);

private:
    common::CInterfacePtr<ISurfaceFactory> m_factory;
};

// From the first bytes of the CG (1024 at most); every read stays inside them.
common::CInterfacePtr<ICGInfo> ReadDCFInfo(const uint8_t* head, size_t size);
common::CInterfacePtr<ICGInfo> ReadPCFInfo(const uint8_t* head, size_t size);
common::CInterfacePtr<ICGInfo> ReadCCRInfo(const uint8_t* head, size_t size);

// From the first bytes of the CG (200 at most); every read stays inside them.
bool ReadDCFSize(const uint8_t* head, size_t size, int& width, int& height);
bool ReadPCFSize(const uint8_t* head, size_t size, int& width, int& height);
// The cut's size times its scales; false when a product does not fit an int.
bool ReadCCRSize(const uint8_t* head, size_t size, int& width, int& height);

}  // namespace cgmanager
