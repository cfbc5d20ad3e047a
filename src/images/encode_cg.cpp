/*
 * Maps an interface ID to a newly allocated QNT or JPEG encoder, comparing the IDs in turn.
 */
#include "images/encode_cg.h"

#include "images/encode_jpeg.h"
#include "images/encode_qnt.h"

namespace encodecg {

IEncodeCG* CreateEncodeCG(const common::InterfaceId& id)
{
    if (id == IID_EncodeQNT) {
        return new CEncodeQNT;
    }
    if (id == IID_EncodeJPEG) {
        return new CEncodeJPEG;
    }
    return nullptr;
}

}  // namespace encodecg
