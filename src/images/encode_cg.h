// Picture encoders: a 32-bit surface to the bytes of a picture file.
#pragma once

#include "base/interface.h"
#include "base/memory.h"
#include "graphics/surface.h"

class IEncodeCG : public IInterface {
public:
    // A new block with one reference owned by the caller, or null.
    virtual IMemory* Encode(ISurface* surface) = 0;

protected:
    ~IEncodeCG() = default;
};

// {0BB1D361-659C-4025-A696-8E9AEBEADE3A}
inline constexpr common::InterfaceId IID_EncodeQNT = {
    0x0BB1D361, 0x659C, 0x4025, {0xA6, 0x96, 0x8E, 0x9A, 0xEB, 0xEA, 0xDE, 0x3A}};
// {C8A138FA-AD67-472B-B0B2-9F069A297C90}
inline constexpr common::InterfaceId IID_EncodeJPEG = {
    0xC8A138FA, 0xAD67, 0x472B, {0xB0, 0xB2, 0x9F, 0x06, 0x9A, 0x29, 0x7C, 0x90}};

namespace encodecg {

// A new encoder with one reference owned by the caller; null for any other ID.
IEncodeCG* CreateEncodeCG(const common::InterfaceId& id);

}  // namespace encodecg
