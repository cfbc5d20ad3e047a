#include "cgconv/container_writers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/file_image.h"
#include "base/interface_ptr.h"
#include "base/memory.h"
#include "base/zlib_compressor.h"
#include "graphics/software_surface.h"
#include "images/encode_cg.h"

namespace cgconv {

namespace {

void PutInt(Bytes& out, int32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    }
}

bool EncodeQNTPicture(ISurface& surface, Bytes& out)
{
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    if (!encoder) {
        return false;
    }
    common::CInterfacePtr<IMemory> bytes(encoder->Encode(&surface));
    if (!bytes) {
        return false;
    }
    out.assign(bytes->GetData(), bytes->GetData() + bytes->GetSize());
    return true;
}

bool ColumnTransparent(ISurface& s, int x)
{
    for (int y = 0; y < s.GetHeight(); ++y) {
        if (s.GetPixelAddress(x, y)[3] != 0) {
            return false;
        }
    }
    return true;
}

bool RowTransparent(ISurface& s, int y)
{
    for (int x = 0; x < s.GetWidth(); ++x) {
        if (s.GetPixelAddress(x, y)[3] != 0) {
            return false;
        }
    }
    return true;
}

surfacefactory::SurfaceKind KindOf(ISurface& s)
{
    if (s.HasPixels()) {
        return s.HasAlpha() ? surfacefactory::SurfaceKind::ColourAndAlpha
                            : surfacefactory::SurfaceKind::ColourOnly;
    }
    return surfacefactory::SurfaceKind::AlphaOnly;
}

}  // namespace

void AppendChunk(Bytes& out, const char* tag, const Bytes& data)
{
    out.insert(out.end(), tag, tag + 4);
    PutInt(out, static_cast<int32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

Bytes PictureHeadData(int width, int height, int bits, const std::string& name)
{
    fileimage::CFileImageMaker maker;
    maker.WriteInt(1);
    maker.WriteInt(width);
    maker.WriteInt(height);
    maker.WriteInt(bits);
    maker.WriteInt(static_cast<int32_t>(name.size()));
    maker.WriteRotatedString(name);
    return maker.bytes;
}

Bytes FlagData(const std::vector<uint8_t>& flags)
{
    Bytes unpacked;
    PutInt(unpacked, static_cast<int32_t>(flags.size()));
    unpacked.insert(unpacked.end(), flags.begin(), flags.end());
    Bytes data;
    PutInt(data, static_cast<int32_t>(unpacked.size()));
    common::CInterfacePtr<ICompressor> compressor = grendo::CreateZlibCompressor(0);
    common::CInterfacePtr<IMemory> packed =
        compressor->Compress(unpacked.data(), static_cast<int32_t>(unpacked.size()));
    if (packed) {
        data.insert(data.end(), packed->GetData(), packed->GetData() + packed->GetSize());
    }
    return data;
}

Bytes CutData(int x, int y, int width, int height, int bits, int scaleX, int scaleY,
              const std::string& source)
{
    fileimage::CFileImageMaker maker;
    for (int value : {x, y, width, height, bits, scaleX, scaleY, static_cast<int>(source.size())}) {
        maker.WriteInt(value);
    }
    maker.WriteRotatedString(source);
    return maker.bytes;
}

Bytes MakeDCF(int width, int height, int bits, const std::string& base, const std::vector<uint8_t>& flags,
              const Bytes& picture)
{
    Bytes out;
    AppendChunk(out, "dcf ", PictureHeadData(width, height, bits, base));
    AppendChunk(out, "dfdl", FlagData(flags));
    AppendChunk(out, "dcgd", picture);
    return out;
}

Bytes MakePCF(int width, int height, int bits, const std::string& name, int left, int top, int right,
              int bottom, const Bytes& picture)
{
    Bytes out;
    AppendChunk(out, "pcf ", PictureHeadData(width, height, bits, name));
    Bytes margins;
    for (int value : {left, top, right, bottom}) {
        PutInt(margins, value);
    }
    AppendChunk(out, "ptdl", margins);
    AppendChunk(out, "pcgd", picture);
    return out;
}

Bytes MakeCCR(int x, int y, int width, int height, int bits, int scaleX, int scaleY,
              const std::string& source)
{
    Bytes out;
    Bytes version;
    PutInt(version, 1);
    AppendChunk(out, "ccr ", version);
    AppendChunk(out, "cuti", CutData(x, y, width, height, bits, scaleX, scaleY, source));
    return out;
}

bool BuildPCF(ISurface& picture, const std::string& name, Bytes& out)
{
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    if (picture.HasPixels() && picture.HasAlpha()) {
        while (left < width && ColumnTransparent(picture, left)) {
            ++left;
        }
        if (left < width) {
            while (ColumnTransparent(picture, width - 1 - right)) {
                ++right;
            }
            while (RowTransparent(picture, top)) {
                ++top;
            }
            while (RowTransparent(picture, height - 1 - bottom)) {
                ++bottom;
            }
        } else {
            left = 0;
        }
    }
    common::CInterfacePtr<surfacefactory::CSurface> inner(new surfacefactory::CSurface);
    const int innerW = width - left - right;
    const int innerH = height - top - bottom;
    if (!inner->Create(innerW, innerH, KindOf(picture))) {
        return false;
    }
    for (int y = 0; y < innerH; ++y) {
        std::memcpy(inner->GetPixelAddress(0, y), picture.GetPixelAddress(left, top + y),
                    static_cast<size_t>(innerW) * 4);
    }
    Bytes stored;
    if (!EncodeQNTPicture(*inner.Get(), stored)) {
        return false;
    }
    out = MakePCF(width, height, 32, name, left, top, right, bottom, stored);
    return true;
}

bool BuildDCF(ISurface& picture, ISurface& base, const std::string& baseName, Bytes& out)
{
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    if (width < 16 || height < 16 || width != base.GetWidth() || height != base.GetHeight() ||
        picture.HasPixels() != base.HasPixels() || picture.HasAlpha() != base.HasAlpha()) {
        return false;
    }
    std::vector<uint8_t> flags;
    for (int i = 0; i < height / 16; ++i) {
        for (int j = 0; j < width / 16; ++j) {
            bool same = true;
            for (int y = 16 * i; same && y < 16 * i + 16; ++y) {
                same =
                    std::memcmp(picture.GetPixelAddress(16 * j, y), base.GetPixelAddress(16 * j, y), 64) == 0;
            }
            flags.push_back(same ? 1 : 0);
        }
    }
    Bytes stored;
    if (!EncodeQNTPicture(picture, stored)) {
        return false;
    }
    out = MakeDCF(width, height, 32, baseName, flags, stored);
    return true;
}

bool WriteHostFile(const std::string& path, const Bytes& bytes, std::string& error)
{
    std::error_code code;
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temporary, code);
            error = "cannot write " + path;
            return false;
        }
    }
    std::filesystem::rename(temporary, path, code);
    if (code) {
        std::filesystem::remove(temporary, code);
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool WriteContainerSeeds(const std::string& folder, std::string& error)
{
    // The fuzz targets answer the names "base" (a plain picture) and "trim" (a PCF) themselves.
    common::CInterfacePtr<surfacefactory::CSurface> picture(new surfacefactory::CSurface);
    if (!picture->Create(32, 32, surfacefactory::SurfaceKind::ColourAndAlpha)) {
        error = "cannot make the seed picture";
        return false;
    }
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = picture->GetPixelAddress(x, y);
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 8);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = x >= 4 && y >= 2 ? 255 : 0;
        }
    }
    Bytes stored;
    Bytes pcf;
    if (!EncodeQNTPicture(*picture.Get(), stored) || !BuildPCF(*picture.Get(), "trim", pcf)) {
        error = "cannot encode the seed picture";
        return false;
    }
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"cg_dcf/plain_base.dcf", MakeDCF(32, 32, 32, "base", {1, 0, 0, 1}, stored)},
        {"cg_dcf/pcf_base.dcf", MakeDCF(32, 32, 32, "trim", {1, 1, 1, 1}, stored)},
        {"cg_dcf/self.dcf", MakeDCF(32, 32, 32, "input", {1, 1, 1, 1}, stored)},
        {"cg_pcf/trimmed.pcf", pcf},
        {"cg_ccr/plain_source.ccr", MakeCCR(-4, 8, 40, 16, 32, 50, 150, "base")},
        {"cg_ccr/pcf_source.ccr", MakeCCR(0, 0, 32, 32, 32, 100, 100, "trim")},
        {"cg_ccr/self.ccr", MakeCCR(0, 0, 8, 8, 32, 100, 100, "input")},
    };
    for (const auto& [name, bytes] : seeds) {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::error_code code;
        std::filesystem::create_directories(path.parent_path(), code);
        if (!WriteHostFile(path.string(), bytes, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace cgconv
