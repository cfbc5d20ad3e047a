/*
 * Builds the container files in memory from chunks, each a tag, a size and its data. The Make
 * functions lay out given fields without checking them, while the Build functions work out margins
 * or block flags from real pixels, encode the picture as QNT and hand the result to a Make
 * function. The seed writer uses both, so it can also store flags that no comparison produced.
 * Pixels are taken as four bytes with alpha in the last.
 */
#include "cgconv/container_writers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "base/file_image.h"
#include "base/interface_ptr.h"
#include "base/memory.h"
#include "base/zlib_compressor.h"
#include "cgconv/picture_writers.h"
#include "graphics/software_surface.h"
#include "hostfile/host_file.h"

namespace cgconv {

namespace {

// Appends the value low byte first whatever the host's byte order. The unsigned cast lets negative
// values through bit for bit: -4 becomes FC FF FF FF.
void PutInt(Bytes& out, int32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    }
}

// Stops at the first pixel whose alpha is not zero, so one faintly visible pixel keeps the column.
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

// A surface without colour is taken as alpha only, so the copy made in BuildPCF has the same
// channels as its source.
surfacefactory::SurfaceKind KindOf(ISurface& s)
{
    if (s.HasPixels()) {
        return s.HasAlpha() ? surfacefactory::SurfaceKind::ColourAndAlpha
                            : surfacefactory::SurfaceKind::ColourOnly;
    }
    return surfacefactory::SurfaceKind::AlphaOnly;
}

}  // namespace

// The tag must have four characters, which is why the short ones end in a space; its closing zero
// is not written. The size counts the data alone: "ccr " with a four byte version takes 12 bytes.
void AppendChunk(Bytes& out, const char* tag, const Bytes& data)
{
    out.insert(out.end(), tag, tag + 4);
    PutInt(out, static_cast<int32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Shared by both picture containers, but the name differs in meaning: a "pcf " file gives its own
// name, a "dcf " file that of its base. The length goes ahead of the name and counts bytes, not
// characters.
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

// Two lengths are involved. Four flags unpack to 8 bytes, the count 4 and then the flags, so the
// data begins with a plain 8 and the compressed part holds the 4.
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
    // The order of this list is the file's layout. The last number is the byte length of the name
    // that follows.
    for (int value : {x, y, width, height, bits, scaleX, scaleY, static_cast<int>(source.size())}) {
        maker.WriteInt(value);
    }
    maker.WriteRotatedString(source);
    return maker.bytes;
}

// The flags must already match the picture, one for each whole 16 x 16 block: 32 x 32 takes four.
// Nothing here compares them with width and height.
Bytes MakeDCF(int width, int height, int bits, const std::string& base, const std::vector<uint8_t>& flags,
              const Bytes& picture)
{
    Bytes out;
    AppendChunk(out, "dcf ", PictureHeadData(width, height, bits, base));
    AppendChunk(out, "dfdl", FlagData(flags));
    AppendChunk(out, "dcgd", picture);
    return out;
}

// Width and height are those of the full picture, while the stored picture covers only what the
// margins leave.
Bytes MakePCF(int width, int height, int bits, const std::string& name, int left, int top, int right,
              int bottom, const Bytes& picture)
{
    Bytes out;
    AppendChunk(out, "pcf ", PictureHeadData(width, height, bits, name));
    Bytes margins;
    for (int value : {left, top, right, bottom}) {
        // Written as left, top, right, bottom, each a count of pixels removed from that side and
        // not a coordinate.
        PutInt(margins, value);
    }
    AppendChunk(out, "ptdl", margins);
    AppendChunk(out, "pcgd", picture);
    return out;
}

// Holds no picture data, just the rectangle, the scales and the name of the CG to cut from.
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

// Counts the transparent columns and rows on each side, copies what lies between and stores that.
// For a 32 x 32 picture with alpha 0 where x < 4 or y < 2, left is 4, top is 2, right and bottom
// are 0, and the stored picture is 28 x 30.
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
        // Stopping short of width proves that some pixel is visible. The three loops below rely on
        // it: each must meet that pixel's column or row, so they need no bounds check of their
        // own.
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
            // The scan ran through every column. Without this reset the inner width would be 0 and
            // there would be nothing to encode.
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
        // Goes row by row, because a row of the inner surface is shorter than one of the source.
        std::memcpy(inner->GetPixelAddress(0, y), picture.GetPixelAddress(left, top + y),
                    static_cast<size_t>(innerW) * 4);
    }
    Bytes stored;
    if (!EncodeQNT(*inner.Get(), stored)) {
        return false;
    }
    out = MakePCF(width, height, 32, name, left, top, right, bottom, stored);
    return true;
}

// Succeeds also when no block matches; the flags are then all 0.
bool BuildDCF(ISurface& picture, ISurface& base, const std::string& baseName, Bytes& out)
{
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    // Has to come before the block loops, which read both surfaces at the same coordinates.
    if (width < 16 || height < 16 || width != base.GetWidth() || height != base.GetHeight() ||
        picture.HasPixels() != base.HasPixels() || picture.HasAlpha() != base.HasAlpha()) {
        return false;
    }
    std::vector<uint8_t> flags;
    // Blocks are flagged row by row from the top left. The division drops partial blocks: a 40 x
    // 40 picture gives 2 x 2 flags, and its last 8 columns and rows have none.
    for (int i = 0; i < height / 16; ++i) {
        for (int j = 0; j < width / 16; ++j) {
            bool same = true;
            for (int y = 16 * i; same && y < 16 * i + 16; ++y) {
                // 64 bytes are 16 pixels of four bytes, so a difference in alpha alone also breaks
                // the match. The loop ends at the first row that differs.
                same =
                    std::memcmp(picture.GetPixelAddress(16 * j, y), base.GetPixelAddress(16 * j, y), 64) == 0;
            }
            flags.push_back(same ? 1 : 0);
        }
    }
    Bytes stored;
    if (!EncodeQNT(picture, stored)) {
        return false;
    }
    out = MakeDCF(width, height, 32, baseName, flags, stored);
    return true;
}

bool WriteHostFile(const std::string& path, const Bytes& bytes, std::string& error)
{
    // The qualified name calls the host file library's function, not this one; this wrapper just
    // adds the error text.
    if (!hostfile::WriteHostFile(path, bytes.data(), bytes.size())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// The picture decoders' seeds: every form each decoder reads, and one of each
// for the decoder service, which picks the decoder from the first bytes.
bool MakePictureSeeds(ISurface& picture, const Bytes& qnt, std::vector<std::pair<std::string, Bytes>>& seeds)
{
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    Bytes rgb;
    Bytes grey;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = picture.GetPixelAddress(x, y);
            rgb.insert(rgb.end(), p, p + 3);
            // The second byte of each pixel stands in for grey.
            grey.push_back(p[1]);
        }
    }
    Bytes grey16;
    for (const uint8_t g : grey) {
        grey16.push_back(g);
        // The low byte is the complement, so the two bytes of a sample never agree: 8 becomes 8,
        // 247.
        grey16.push_back(static_cast<uint8_t>(~g));
    }
    Bytes png, png_grey16, png_palette, png_interlaced, jpeg, qjf, bmp8, bmp24, bmp32, tga24, tga32,
        tga_rle24, tga_rle32;
    // Colour types 0 (grey), 3 (palette) and 2 (colour), the last interlaced.
    if (!EncodePNG(picture, png) ||
        !EncodePNGSamples(grey16.data(), width, height, 0, 16, false, png_grey16) ||
        !EncodePNGSamples(grey.data(), width, height, 3, 8, false, png_palette) ||
        !EncodePNGSamples(rgb.data(), width, height, 2, 8, true, png_interlaced) ||
        !EncodeJPEG(rgb.data(), width, height, 3, 75, jpeg) || !EncodeQJF(picture, 75, qjf) ||
        !EncodeBMP(picture, 8, bmp8) || !EncodeBMP(picture, 24, bmp24) || !EncodeBMP(picture, 32, bmp32) ||
        !EncodeTGA(picture, 24, false, tga24) || !EncodeTGA(picture, 32, false, tga32) ||
        !EncodeTGA(picture, 24, true, tga_rle24) || !EncodeTGA(picture, 32, true, tga_rle32)) {
        return false;
    }
    // The QNT target reads a whole file after an odd first byte.
    Bytes qnt_whole{1};
    qnt_whole.insert(qnt_whole.end(), qnt.begin(), qnt.end());
    // The part before the slash becomes a subfolder. The extra first byte goes only to the QNT
    // target; the service's copy stays plain, as its first bytes select the decoder.
    seeds = {
        {"png_decoder/rgba.png", png},
        {"png_decoder/grey16.png", png_grey16},
        {"png_decoder/palette.png", png_palette},
        {"png_decoder/interlaced.png", png_interlaced},
        {"jpeg_decoder/colour.jpg", jpeg},
        {"qjf_decoder/colour_alpha.qjf", qjf},
        {"bmp_decoder/alpha8.bmp", bmp8},
        {"bmp_decoder/colour24.bmp", bmp24},
        {"bmp_decoder/colour32.bmp", bmp32},
        {"tga_decoder/colour24.tga", tga24},
        {"tga_decoder/colour32.tga", tga32},
        {"tga_decoder/rle24.tga", tga_rle24},
        {"tga_decoder/rle32.tga", tga_rle32},
        {"qnt_decoder/picture.qnt", qnt_whole},
        {"picture_decoder/picture.qnt", qnt},
        {"picture_decoder/picture.png", png},
        {"picture_decoder/picture.jpg", jpeg},
        {"picture_decoder/picture.qjf", qjf},
        {"picture_decoder/picture.bmp", bmp32},
        {"picture_decoder/picture.tga", tga_rle32},
    };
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
            // x and y stay below 32, so the products reach 248 and fit a byte.
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 8);
            p[2] = static_cast<uint8_t>(x ^ y);
            // Clears the left four columns and the top two rows, so that BuildPCF has margins to
            // remove.
            p[3] = x >= 4 && y >= 2 ? 255 : 0;
        }
    }
    Bytes stored;
    Bytes pcf;
    if (!EncodeQNT(*picture.Get(), stored) || !BuildPCF(*picture.Get(), "trim", pcf)) {
        error = "cannot encode the seed picture";
        return false;
    }
    // A 32 x 32 picture has four blocks, so each flag list has four entries. {1, 0, 0, 1} marks
    // the top left and bottom right ones. The flags are set by hand and not compared with any
    // base.
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"cg_dcf/plain_base.dcf", MakeDCF(32, 32, 32, "base", {1, 0, 0, 1}, stored)},
        {"cg_dcf/pcf_base.dcf", MakeDCF(32, 32, 32, "trim", {1, 1, 1, 1}, stored)},
        {"cg_dcf/self.dcf", MakeDCF(32, 32, 32, "input", {1, 1, 1, 1}, stored)},
        {"cg_pcf/trimmed.pcf", pcf},
        {"cg_ccr/plain_source.ccr", MakeCCR(-4, 8, 40, 16, 32, 50, 150, "base")},
        {"cg_ccr/pcf_source.ccr", MakeCCR(0, 0, 32, 32, 32, 100, 100, "trim")},
        {"cg_ccr/self.ccr", MakeCCR(0, 0, 8, 8, 32, 100, 100, "input")},
    };
    std::vector<std::pair<std::string, Bytes>> pictures;
    if (!MakePictureSeeds(*picture.Get(), stored, pictures)) {
        error = "cannot encode the picture seeds";
        return false;
    }
    // Appended after MakePictureSeeds because that call assigns its whole list and would drop
    // entries added earlier.
    for (const auto& [name, bytes] : seeds) {
        pictures.emplace_back(name, bytes);
    }
    for (const auto& [name, bytes] : pictures) {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::error_code code;
        // The code is not looked at: a folder that could not be made shows up as a failed write on
        // the next step, which reports the path.
        std::filesystem::create_directories(path.parent_path(), code);
        if (!WriteHostFile(path.string(), bytes, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace cgconv
