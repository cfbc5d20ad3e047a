/*
 * Encodes a surface to QNT bytes in memory and only then writes them out, so a missing surface, a
 * missing encoder or an empty result returns false before the path is used.
 */
#include "images/save_surface_qnt.h"

#include "base/file.h"
#include "base/interface_ptr.h"
#include "images/encode_qnt.h"

namespace vosket {

bool SaveSurfaceAsQNT(const std::string& path, ISurface* surface)
{
    if (surface == nullptr) {
        return false;
    }
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    if (!encoder) {
        return false;
    }
    common::CInterfacePtr<IMemory> bytes(encoder->Encode(surface));
    if (!bytes || bytes->GetSize() < 1) {
        return false;
    }
    return filesystem::WriteFileFromMemory(path, bytes->GetData(), bytes->GetSize());
}

}  // namespace vosket
