/*
 * Picks a decoder for a picture in memory by its bytes and runs it. Decode and GetInfo both go
 * through GetPictureKind and CreateDecoder, use the new decoder for one call and release it. A
 * kind without a decoder ends as null or false. One process-wide service sits behind Global(),
 * empty until CreateDecodeCG fills it and again after ReleaseDecodeCG.
 */
#include "images/decode_cg.h"

#include <cstring>

#include "images/decode_bmp.h"
#include "images/decode_jpeg.h"
#include "images/decode_png.h"
#include "images/decode_qjf.h"
#include "images/decode_qnt.h"
#include "images/decode_tga.h"

namespace decodecg {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int kTgaFooterText = 18;  // the footer's text starts this many bytes before the end

common::CInterfacePtr<IDecodeCG2>& Global()
{
    static common::CInterfacePtr<IDecodeCG2> service;
    return service;
}

// Reads count bytes unchecked, so the caller must know that data holds them.
bool StartsWith(const uint8_t* data, const char* text, size_t count)
{
    return std::memcmp(data, text, count) == 0;
}

// Bytes 4 and 5, the segment length, are skipped; the 5 compared bytes include the text's closing
// 0, hence 6 + 5 = 11.
bool IsJfif(const uint8_t* data, int length)
{
    return length >= 11 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF && data[3] == 0xE0 &&
           std::memcmp(data + 6, "JFIF", 5) == 0;
}

bool IsTga(const uint8_t* data, int length)
{
    if (length < kTgaFooterText || data[length - 1] != 0) {
        return false;
    }
    // The first text fills all 18 bytes, 17 characters and a 0; the 16-character one matches only
    // if two zeros end the data.
    const char* text = reinterpret_cast<const char*>(data + length - kTgaFooterText);
    // The last byte is 0, so the text always ends inside the data.
    return std::strcmp(text, "TRUEVISION-XFILE.") == 0 || std::strcmp(text, "TRUEVISION-TARGA") == 0;
}

// A new decoder for the kind, or null for kinds nothing decodes.
ICGDecoder* CreateDecoder(int kind)
{
    switch (kind) {
        case kKindBMP:
            return new CDecodeBMP;
        case kKindQNT:
            return new CDecodeQNT;
        case kKindJPEG:
            return new CDecodeJPEG;
        case kKindQJF:
            return new CDecodeQJF;
        case kKindPNG:
            return new CDecodePNG;
        case kKindTGA:
            return new CDecodeTGA;
        default:
            return nullptr;
    }
}

}  // namespace

int GetPictureKind(const uint8_t* data, int length)
{
    if (data == nullptr || length < 3) {
        return kKindUnknown;
    }
    if (StartsWith(data, "PM", 2)) {
        return kKindPM;
    }
    if (StartsWith(data, "BM", 2)) {
        return kKindBMP;
    }
    if (StartsWith(data, "QNT", 3)) {
        return kKindQNT;
    }
    if (StartsWith(data, "QJF", 3)) {
        return kKindQJF;
    }
    if (IsJfif(data, length)) {
        return kKindJPEG;
    }
    if (length >= 8 && std::memcmp(data, kPngSignature, 8) == 0) {
        return kKindPNG;
    }
    // Tested last, so a file starting with BM stays a BMP even with this footer.
    if (IsTga(data, length)) {
        return kKindTGA;
    }
    return kKindUnknown;
}

ICGSurface* CDecodeCG::Decode(const uint8_t* data, int length)
{
    if (data == nullptr || length <= 0) {
        return nullptr;
    }
    // Decoders keep parse state in their fields, so each call makes its own and simultaneous calls
    // share none.
    ICGDecoder* decoder = CreateDecoder(GetPictureKind(data, length));
    if (decoder == nullptr) {
        return nullptr;
    }
    common::CInterfacePtr<ISurfaceFactory> factory = factory_;
    ICGSurface* surface = decoder->Decode(data, length, factory.Get());
    decoder->Release();
    return surface;
}

int CDecodeCG::GetKind(const uint8_t* data, int length)
{
    return GetPictureKind(data, length);
}

bool CDecodeCG::GetInfo(const uint8_t* data, int length, int& width, int& height)
{
    // Cleared first because a decoder may fail without writing them, as the JPEG one does.
    width = 0;
    height = 0;
    ICGDecoder* decoder = CreateDecoder(GetPictureKind(data, length));
    if (decoder == nullptr) {
        return false;
    }
    const bool known = decoder->GetInfo(data, length, width, height);
    decoder->Release();
    return known;
}

bool CreateDecodeCG()
{
    // The old service is dropped from the global before the surface factory is fetched for the new
    // one.
    Global().Reset();
    Global().Reset(new CDecodeCG(surfacefactory::GetSurfaceFactory()));
    return true;
}

common::CInterfacePtr<IDecodeCG2> GetDecodeCG()
{
    return Global();
}

void ReleaseDecodeCG()
{
    Global().Reset();
}

}  // namespace decodecg
