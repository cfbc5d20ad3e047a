// The picture decoder service: recognises a picture file in memory and decodes it into a surface.
#pragma once

#include <cstdint>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "graphics/surface_factory.h"
#include "images/cg_surface.h"

class IDecodeCG : public IInterface {
public:
    // A new surface with one reference owned by the caller, or null. The bytes are never changed, so
    // any number of decodes may share them.
    virtual ICGSurface* Decode(const uint8_t* data, int length) = 0;

protected:
    ~IDecodeCG() = default;
};

class IDecodeCG2 : public IDecodeCG {
public:
    // One of the decodecg::kKind values.
    virtual int GetKind(const uint8_t* data, int length) = 0;
    // Both outputs are 0 unless the picture's decoder knows its size from the header.
    virtual bool GetInfo(const uint8_t* data, int length, int& width, int& height) = 0;

protected:
    ~IDecodeCG2() = default;
};

// Plug-ins ask for the service under either ID and get the same object.
// {49DFC85D-8828-4A86-958C-4A6B37DF1FE9}
inline constexpr common::InterfaceId IID_IDecodeCG = {
    0x49DFC85D, 0x8828, 0x4A86, {0x95, 0x8C, 0x4A, 0x6B, 0x37, 0xDF, 0x1F, 0xE9}};
// {B69DA3CA-91BD-42F2-95FD-775D66B5CBAF}
inline constexpr common::InterfaceId IID_IDecodeCG2 = {
    0xB69DA3CA, 0x91BD, 0x42F2, {0x95, 0xFD, 0x77, 0x5D, 0x66, 0xB5, 0xCB, 0xAF}};

namespace decodecg {

inline constexpr int kKindUnknown = -1;
// Recognised, but nothing decodes it.
inline constexpr int kKindPM = 0;
inline constexpr int kKindBMP = 1;
inline constexpr int kKindQNT = 2;
// Only a JPEG that starts with a JFIF segment.
inline constexpr int kKindJPEG = 3;
inline constexpr int kKindQJF = 4;
inline constexpr int kKindPNG = 5;
// Only a TGA with the version-2 footer.
inline constexpr int kKindTGA = 6;

// The kind from the first bytes (a TGA from its footer); kKindUnknown for null data or fewer than 3 bytes.
int GetPictureKind(const uint8_t* data, int length);

// Holds only its factory, so the main thread and the CG manager's loader may decode at once.
class CDecodeCG : public common::SuicideRefCounter<IDecodeCG2> {
public:
    explicit CDecodeCG(common::CInterfacePtr<ISurfaceFactory> factory) : factory_(std::move(factory)) {}

    ICGSurface* Decode(const uint8_t* data, int length) override;
    int GetKind(const uint8_t* data, int length) override;
    bool GetInfo(const uint8_t* data, int length, int& width, int& height) override;

private:
    common::CInterfacePtr<ISurfaceFactory> factory_;
};

// Installs a new process-wide service over the process-wide surface factory; always true.
bool CreateDecodeCG();
// The process-wide service with a reference of its own; empty before CreateDecodeCG.
common::CInterfacePtr<IDecodeCG2> GetDecodeCG();
// Drops the process-wide service at the end of the run and on a reset.
void ReleaseDecodeCG();

}  // namespace decodecg
