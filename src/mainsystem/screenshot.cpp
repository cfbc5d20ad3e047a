/*
 * Turns the current frame into a picture file and remembers the player's last choices. CaptureView
 * copies the frame, or a clipped part of it, to a new surface; SaveSurface encodes that surface as
 * BMP or JPEG and writes it to the path it is given. The remembered folder and type are separate
 * little files, each with a Make function that builds the bytes and a Parse function that checks
 * them, so the layout can be handled without touching the disk.
 */
#include "mainsystem/screenshot.h"

#include <algorithm>
#include <cstring>

#include "base/file.h"
#include "base/file_image.h"
#include "base/memory.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "graphics/screen_capture.h"
#include "graphics/software_surface.h"
#include "graphics/surface.h"
#include "images/encode_jpeg.h"
#include "vmlib/savedata/save_data.h"

namespace mainwindow {

namespace {

constexpr char kFolderTag[4] = {'S', 'S', 'F', '\0'};
constexpr char kTypeTag[4] = {'S', 'S', 'T', '\0'};
constexpr std::uint32_t kBmpHeaderBytes = 54;

// Stores the low byte first whatever the machine's own byte order: 0x0136 becomes 36 01. The
// caller must have sized the buffer to hold both bytes.
void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    PutU16(out, at, value & 0xFFFFu);
    PutU16(out, at + 2, value >> 16);
}

// Consumes the eight bytes both save files start with, leaving the reader at the payload. The tag
// is compared over four bytes, so its closing zero byte has to match too.
bool ReadTagAndZero(fileimage::CFileImageAnalyser& reader, const char (&tag)[4])
{
    char read[4] = {};
    std::int32_t zero = -1;
    return reader.ReadBytes(read, 4) && std::memcmp(read, tag, 4) == 0 && reader.ReadInt(zero) && zero == 0;
}

}  // namespace

std::string ScreenshotFileName(const std::string& folder, const std::string& gameName,
                               const platform::HostLocalTime& time, const std::string& extension)
{
    return common::AddSeparator(folder) + gameName +
           common::Format("_%4d%02d%02d_%02d%02d%02d", time.year, time.month, time.day, time.hour,
                          time.minute, time.second) +
           "." + extension;
}

std::string SnapshotFileName(const platform::HostLocalTime& time)
{
    return common::Format("Snapshot_%04d年%02d月%02d日%02d時%02d分.qsv"_sj, time.year, time.month, time.day,
                          time.hour, time.minute);
}

bool MakeBmpImage(ISurface& surface, std::vector<std::uint8_t>& image)
{
    const int width = surface.GetWidth();
    const int height = surface.GetHeight();
    const int bits = surface.GetBitsPerPixel();
    // Turns bad dimensions away before the 32-bit size arithmetic below is done with them.
    if (width < 1 || height < 1 || (bits != 24 && bits != 32) || width > surfacefactory::kMaxSurfaceSide ||
        height > surfacefactory::kMaxSurfaceSide) {
        return false;
    }
    const int bytesPerPixel = bits / 8;
    if (surface.GetPitch() < width * bytesPerPixel) {
        return false;
    }
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const std::uint32_t rowSize = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    const std::uint32_t imageSize = rowSize * static_cast<std::uint32_t>(height);
    // Zero filling matters: the header fields not set below and the padding at the end of each row
    // keep these zeros.
    image.assign(kBmpHeaderBytes + imageSize, 0);
    image[0] = 'B';
    image[1] = 'M';
    PutU32(image, 2, kBmpHeaderBytes + imageSize);
    PutU32(image, 10, kBmpHeaderBytes);
    PutU32(image, 14, 40);
    PutU32(image, 18, static_cast<std::uint32_t>(width));
    // A positive height tells BMP readers that the bottom row comes first, which is why the loop
    // below walks the surface upwards while the output moves forward.
    PutU32(image, 22, static_cast<std::uint32_t>(height));
    PutU16(image, 26, 1);
    PutU16(image, 28, 24);
    PutU32(image, 34, imageSize);
    std::uint8_t* out = image.data() + kBmpHeaderBytes;
    for (int row = height - 1; row >= 0; --row, out += rowSize) {
        const std::uint8_t* in = surface.GetPixelAddress(0, row);
        if (in == nullptr) {
            return false;
        }
        for (int x = 0; x < width; ++x, in += bytesPerPixel) {
            // Surfaces hold red first; the file wants blue first.
            if (bytesPerPixel == 4) {
                out[x * 3] = in[2];
                out[x * 3 + 1] = in[1];
                out[x * 3 + 2] = in[0];
            } else {
                std::memcpy(out + x * 3, in, 3);
            }
        }
    }
    return true;
}

bool SaveSurface(ISurface& surface, ScreenshotType type, const std::string& path)
{
    std::vector<std::uint8_t> image;
    if (type == ScreenshotType::Bmp) {
        if (!MakeBmpImage(surface, image)) {
            return false;
        }
        return filesystem::WriteFileFromMemory(path, image.data(), static_cast<std::int32_t>(image.size()));
    }
    if (type != ScreenshotType::Jpeg) {
        return false;
    }
    common::CInterfacePtr<IEncodeCG> encoder(new encodecg::CEncodeJPEG);
    common::CInterfacePtr<IMemory> encoded(encoder->Encode(&surface));
    // An encoder that gives no object or no bytes fails here, before a file already at the path is
    // touched.
    if (!encoded || encoded->GetSize() < 1) {
        return false;
    }
    return filesystem::WriteFileFromMemory(path, encoded->GetData(), encoded->GetSize());
}

common::CInterfacePtr<ISurface> CaptureView(int viewWidth, int viewHeight, int x, int y, int width,
                                            int height)
{
    if (width < 1 || height < 1) {
        return {};
    }
    auto* whole = new surfacefactory::CSurface;
    // Takes ownership of the new surface, so each early return frees it; the raw pointer stays
    // only to reach the concrete class's Create.
    common::CInterfacePtr<ISurface> surface(whole);
    if (!whole->Create(viewWidth, viewHeight, surfacefactory::SurfaceKind::ColourAndAlpha) ||
        !vosket::CaptureScreen(whole)) {
        return {};
    }
    // A request for exactly the whole view needs no second surface or copy.
    if (x == 0 && y == 0 && width == viewWidth && height == viewHeight) {
        return surface;
    }
    // The sums are made in 64 bits because x + width can exceed an int. With a view 800 wide, x =
    // 700 and width = 200 give right = 800 and a part 100 wide; x = -50 gives left = 0, right =
    // 150 and a part 150 wide.
    const std::int64_t right = std::min<std::int64_t>(static_cast<std::int64_t>(x) + width, viewWidth);
    const std::int64_t bottom = std::min<std::int64_t>(static_cast<std::int64_t>(y) + height, viewHeight);
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    // A rectangle wholly outside the view yields the full frame, not an empty result; so does a
    // failure to create the smaller surface below.
    if (left >= right || top >= bottom) {
        return surface;
    }
    auto* part = new surfacefactory::CSurface;
    common::CInterfacePtr<ISurface> clipped(part);
    const int partWidth = static_cast<int>(right - left);
    const int partHeight = static_cast<int>(bottom - top);
    if (!part->Create(partWidth, partHeight, surfacefactory::SurfaceKind::ColourAndAlpha)) {
        return surface;
    }
    // Copied row by row, since the two surfaces differ in width and their rows are not laid out
    // alike; both hold four bytes per pixel.
    for (int row = 0; row < partHeight; ++row) {
        std::memcpy(part->GetPixelAddress(0, row), whole->GetPixelAddress(left, top + row),
                    static_cast<std::size_t>(partWidth) * 4);
    }
    return clipped;
}

std::vector<std::uint8_t> MakeScreenshotFolderImage(const std::string& folder)
{
    fileimage::CFileImageMaker maker;
    maker.WriteBytes(kFolderTag, 4);
    maker.WriteInt(0);
    maker.WriteString(folder);
    // The bytes are a member of the maker, which a plain return would copy; the move hands the
    // buffer over.
    return std::move(maker.bytes);
}

bool ParseScreenshotFolderImage(const std::vector<std::uint8_t>& image, std::string& folder)
{
    fileimage::CFileImageAnalyser reader(image);
    // Read into a local first, so the caller's text changes only once the whole parse has
    // succeeded.
    std::string read;
    if (!ReadTagAndZero(reader, kFolderTag) || !reader.ReadString(read)) {
        return false;
    }
    folder = std::move(read);
    return true;
}

bool CScreenshotFolderPath::Load()
{
    std::vector<std::uint8_t> image;
    if (savedata::g_SaveFolderPath.empty() || !savedata::ReadSaveFile(fileName, image) || image.empty()) {
        return false;
    }
    return ParseScreenshotFolderImage(image, folder);
}

bool CScreenshotFolderPath::Save()
{
    return savedata::WriteSaveFile(fileName, MakeScreenshotFolderImage(folder));
}

std::vector<std::uint8_t> MakeScreenshotTypeImage(std::int32_t type)
{
    fileimage::CFileImageMaker maker;
    maker.WriteBytes(kTypeTag, 4);
    maker.WriteInt(0);
    maker.WriteInt(type);
    return std::move(maker.bytes);
}

bool ParseScreenshotTypeImage(const std::vector<std::uint8_t>& image, std::int32_t& type)
{
    fileimage::CFileImageAnalyser reader(image);
    std::int32_t read = 0;
    if (!ReadTagAndZero(reader, kTypeTag) || !reader.ReadInt(read)) {
        return false;
    }
    type = read;
    return true;
}

bool ReadScreenshotSaveType(std::int32_t& type)
{
    std::vector<std::uint8_t> image;
    // The order counts: without a save folder no read is tried, and an empty image never reaches
    // the parser. The caller's number is then left as it was.
    if (savedata::g_SaveFolderPath.empty() || !savedata::ReadSaveFile(kScreenshotSaveTypeFile, image) ||
        image.empty()) {
        return false;
    }
    return ParseScreenshotTypeImage(image, type);
}

bool WriteScreenshotSaveType(std::int32_t type)
{
    return savedata::WriteSaveFile(kScreenshotSaveTypeFile, MakeScreenshotTypeImage(type));
}

}  // namespace mainwindow
