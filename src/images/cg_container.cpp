/*
 * Decodes the three chunked picture containers and reads their info records and sizes from the
 * leading bytes alone. A chunk is a four-byte tag, a 32-bit size and that many bytes; ReadChunk
 * takes them in file order, and the fields are then read through a second reader confined to that
 * chunk. The "dcf " and "ccr " loaders get another CG from the manager by name, as a surface and
 * as an info record, and need both to line up the pixels. A "pcf " decodes only its own inner
 * picture. Malformed data ends in an empty pointer or false.
 */
#include "images/cg_container.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "base/file_image.h"
#include "images/cg_manager.h"
#include "images/graph.h"

namespace cgmanager {

namespace {

// A cut's pixels outside its source stay blank, so nothing in the data stands for
// them: a cut may cover a few times its source's decoded pixels, or any cut up to a
// megapixel, not the largest surface the factory makes from a sixty-byte file.
constexpr int64_t kCutAreaPerSourceArea = 4;
constexpr int64_t kCutSlackPixels = int64_t{1} << 20;

// A view into the bytes being read, not a copy, so it must not outlive them.
struct SChunk {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The fields every "dcf " and "pcf " head chunk starts with.
struct SPictureHead {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    // For a "dcf " this is the base CG that the loader fetches; for a "pcf " it only reaches the
    // info record.
    std::string name;
};

// The position may be negative or lie beyond the source, since ReadCut demands a minimum of 1 only
// for the sizes, bit depth and scales. The scales are percentages.
struct SCut {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t scaleX = 0;
    int32_t scaleY = 0;
    std::string name;
};

// A chunk's size is at least 1 and its data lies inside what is left; with a tag given, the chunk's
// tag must be that text.
bool ReadChunk(fileimage::CFileImageAnalyser& reader, const char* tag, SChunk& chunk)
{
    std::string found;
    int32_t size = 0;
    // The sign is tested before the cast to size_t, as a negative size would otherwise turn into a
    // huge one. After a failure the tag and size may already be consumed, so callers give up
    // instead of trying another tag.
    if (!reader.ReadFixedString(found, 4) || (tag != nullptr && found != tag) || !reader.ReadInt(size) ||
        size < 1 || static_cast<size_t>(size) > reader.GetRemaining()) {
        return false;
    }
    chunk.data = reader.cursor;
    chunk.size = static_cast<size_t>(size);
    // Leaves the reader at the next chunk's tag, however much of this chunk the caller goes on to
    // use.
    reader.cursor += size;
    return true;
}

bool ReadName(fileimage::CFileImageAnalyser& reader, std::string& name)
{
    int32_t length = 0;
    // A zero or negative length is refused before it reaches the string reader.
    return reader.ReadInt(length) && length >= 1 && reader.ReadRotatedString(name, length);
}

bool ReadPictureHead(fileimage::CFileImageAnalyser& reader, const char* tag, SPictureHead& head)
{
    SChunk chunk;
    if (!ReadChunk(reader, tag, chunk)) {
        return false;
    }
    // Reading through the chunk's own bounds keeps an overlong name from running into the next
    // chunk. Bytes left over after the name are ignored.
    fileimage::CFileImageAnalyser fields(chunk.data, chunk.size);
    int32_t version = 0;
    return fields.ReadInt(version) && version == 1 && fields.ReadInt(head.width) &&
           fields.ReadInt(head.height) && fields.ReadInt(head.bitsPerPixel) && ReadName(fields, head.name);
}

// The stored order is left, top, right, bottom, which is how ReadPCFInfo hands them to CPCFInfo.
bool ReadMargins(fileimage::CFileImageAnalyser& reader, int32_t margins[4])
{
    SChunk chunk;
    if (!ReadChunk(reader, "ptdl", chunk)) {
        return false;
    }
    fileimage::CFileImageAnalyser fields(chunk.data, chunk.size);
    for (int i = 0; i < 4; ++i) {
        if (!fields.ReadInt(margins[i])) {
            return false;
        }
    }
    return true;
}

bool ReadCut(fileimage::CFileImageAnalyser& reader, SCut& cut)
{
    SChunk chunk;
    if (!ReadChunk(reader, "cuti", chunk)) {
        return false;
    }
    fileimage::CFileImageAnalyser fields(chunk.data, chunk.size);
    // The chain follows the stored field order, so reordering a term would read the wrong field.
    return fields.ReadInt(cut.x) && fields.ReadInt(cut.y) && fields.ReadInt(cut.width) && cut.width >= 1 &&
           fields.ReadInt(cut.height) && cut.height >= 1 && fields.ReadInt(cut.bitsPerPixel) &&
           cut.bitsPerPixel >= 1 && fields.ReadInt(cut.scaleX) && cut.scaleX >= 1 &&
           fields.ReadInt(cut.scaleY) && cut.scaleY >= 1 && ReadName(fields, cut.name);
}

// Nothing but a chunk of some tag that lies inside the data.
bool SkipChunk(fileimage::CFileImageAnalyser& reader)
{
    SChunk chunk;
    return ReadChunk(reader, nullptr, chunk);
}

common::CInterfacePtr<ISurface> DecodeChunk(const SChunk& chunk, IDecodeCG2& decoder)
{
    // Decode takes an int length, so a larger chunk is refused before the cast.
    if (chunk.size > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    ICGSurface* surface = decoder.Decode(chunk.data, static_cast<int>(chunk.size));
    return common::CInterfacePtr<ISurface>(surface);
}

// Flagged blocks take the base's pixels where the base info places the base picture: shifted by its
// left and top margins and never past the base surface's own size, which a trimmed base may make
// smaller than its info says.
bool Compose(ISurface& picture, ISurface& base, ICGInfo& info, const std::vector<uint8_t>& flags)
{
    const int w = picture.GetWidth();
    const int h = picture.GetHeight();
    // The picture must have the full size the base's info gives, not the size of the base surface,
    // and both must carry the same planes, as whole four-byte pixels are copied between them.
    if (w < 16 || h < 16 || w != info.GetWidth() || h != info.GetHeight() ||
        picture.HasPixels() != base.HasPixels() || picture.HasAlpha() != base.HasAlpha()) {
        return false;
    }
    // Partial blocks at the right and bottom have no flag and keep the picture's own pixels: 100 x
    // 50 gives 6 columns and 3 rows, so exactly 18 flags, and the last 4 pixel columns and 2 pixel
    // rows are never replaced.
    const int columns = w / 16;
    const int rows = h / 16;
    if (static_cast<int64_t>(flags.size()) != static_cast<int64_t>(columns) * rows) {
        return false;
    }
    const int64_t left = info.GetLeftMargin();
    const int64_t top = info.GetTopMargin();
    // The inner area in picture coordinates, as the info gives it and as the base surface has it.
    const int64_t xEnd = std::min<int64_t>(static_cast<int64_t>(info.GetWidth()) - info.GetRightMargin(),
                                           left + base.GetWidth());
    const int64_t yEnd = std::min<int64_t>(static_cast<int64_t>(info.GetHeight()) - info.GetBottomMargin(),
                                           top + base.GetHeight());
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            if (flags[static_cast<size_t>(i) * columns + j] == 0) {
                continue;
            }
            // The block is cut down to the base's inner area. With a left margin of 20, block
            // column 1 covers x 16 to 32 but copies only 20 to 32, from base x 0 to 12.
            const int64_t x0 = std::max<int64_t>(16 * j, left);
            const int64_t x1 = std::min<int64_t>(16 * j + 16, xEnd);
            const int64_t y0 = std::max<int64_t>(16 * i, top);
            const int64_t y1 = std::min<int64_t>(16 * i + 16, yEnd);
            // The block lies wholly in a margin, where the base has no pixels to give.
            if (x0 >= x1 || y0 >= y1) {
                continue;
            }
            // The source position cannot leave the base surface: x0 is at least left, and x1 is at
            // most left plus the base's width. The same holds for the rows.
            for (int64_t y = y0; y < y1; ++y) {
                uint8_t* to = picture.GetPixelAddress(static_cast<int>(x0), static_cast<int>(y));
                const uint8_t* from =
                    base.GetPixelAddress(static_cast<int>(x0 - left), static_cast<int>(y - top));
                std::memcpy(to, from, static_cast<size_t>(x1 - x0) * 4);
            }
        }
    }
    return true;
}

// Keeps the copy inside both surfaces, moving the target position with a clipped source edge.
void ClipCut(int64_t& sx, int64_t& sy, int64_t& dx, int64_t& dy, int64_t& cw, int64_t& ch, int64_t sourceW,
             int64_t sourceH, int64_t targetW, int64_t targetH)
{
    // With sx -10, dx 0 and cw 50, the copy becomes sx 0, dx 10 and cw 40, so the remaining pixels
    // still land where they belong.
    if (sx < 0) {
        dx -= sx;
        cw += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        ch += sy;
        sy = 0;
    }
    // The extents may come out zero or negative when nothing overlaps; the caller has to test for
    // that before copying.
    cw = std::min(cw, sourceW - sx);
    ch = std::min(ch, sourceH - sy);
    cw = std::min(cw, targetW - dx);
    ch = std::min(ch, targetH - dy);
}

}  // namespace

EContainerKind GetContainerKind(const uint8_t* data, size_t size)
{
    // The length is tested first because each comparison reads four bytes. Only the tag is judged
    // here; the chunks behind it may still be malformed.
    if (data == nullptr || size < 4) {
        return EContainerKind::None;
    }
    if (std::memcmp(data, "dcf ", 4) == 0) {
        return EContainerKind::DCF;
    }
    if (std::memcmp(data, "pcf ", 4) == 0) {
        return EContainerKind::PCF;
    }
    if (std::memcmp(data, "ccr ", 4) == 0) {
        return EContainerKind::CCR;
    }
    return EContainerKind::None;
}

// Creation may fail here without notice; Load tests the pointer before using it.
CDCFLoader::CDCFLoader() : m_decompressor(grendo::CreateZlibDecompressor()) {}

common::CInterfacePtr<ISurface> CDCFLoader::Load(const uint8_t* data, size_t size, CCGManager& manager,
                                                 IDecodeCG2& decoder)
{
    fileimage::CFileImageAnalyser reader(data, size);
    SPictureHead head;
    if (!ReadPictureHead(reader, "dcf ", head)) {
        return {};
    }
    SChunk packed;
    if (!ReadChunk(reader, "dfdl", packed)) {
        return {};
    }
    // This chunk holds the unpacked size followed by the compressed flag data.
    fileimage::CFileImageAnalyser packedFields(packed.data, packed.size);
    int32_t unpackedSize = 0;
    // The limit is checked before the buffer is allocated, so a bogus size cannot demand more
    // memory than the largest possible flag set needs.
    if (!packedFields.ReadInt(unpackedSize) || unpackedSize < 1 || unpackedSize > kMaxDCFUnpackedSize ||
        !m_decompressor) {
        return {};
    }
    std::vector<uint8_t> unpacked(static_cast<size_t>(unpackedSize));
    // The cursor now stands just past the size field, so what remains is the compressed stream.
    if (!m_decompressor->Decompress(unpacked.data(), unpackedSize, packedFields.cursor,
                                    static_cast<int32_t>(packedFields.GetRemaining()))) {
        return {};
    }
    fileimage::CFileImageAnalyser flagFields(unpacked);
    int32_t flagCount = 0;
    if (!flagFields.ReadInt(flagCount) || flagCount < 1) {
        return {};
    }
    // Sizing by the smaller value keeps an inflated count from driving the allocation. ReadBytes
    // is still asked for the full count, and the code relies on it refusing one that exceeds the
    // bytes left.
    std::vector<uint8_t> flags(std::min<size_t>(static_cast<size_t>(flagCount), flagFields.GetRemaining()));
    if (!flagFields.ReadBytes(flags.data(), flagCount)) {
        return {};
    }
    SChunk pictureChunk;
    if (!ReadChunk(reader, "dcgd", pictureChunk)) {
        return {};
    }
    // Decoded before the base is requested, so a broken picture costs no load through the manager.
    common::CInterfacePtr<ISurface> picture = DecodeChunk(pictureChunk, decoder);
    if (!picture) {
        return {};
    }
    common::CInterfacePtr<ISurface> base = manager.LoadSurface(head.name);
    if (!base) {
        return {};
    }
    // The base surface may be only the inner part of a trimmed picture; its info supplies the full
    // size and the margins that Compose needs to place it.
    common::CInterfacePtr<ICGInfo> info = manager.LoadInfo(head.name);
    if (!info || !Compose(*picture.Get(), *base.Get(), *info.Get(), flags)) {
        return {};
    }
    // Compose has written the base's blocks into this surface, so no further one is made.
    return picture;
}

common::CInterfacePtr<ISurface> LoadPCFSurface(const uint8_t* data, size_t size, IDecodeCG2& decoder)
{
    fileimage::CFileImageAnalyser reader(data, size);
    SPictureHead head;
    int32_t margins[4] = {};
    SChunk pictureChunk;
    // The margins are read only to validate and step over their chunk. The surface returned is the
    // inner picture without them.
    if (!ReadPictureHead(reader, "pcf ", head) || !ReadMargins(reader, margins) ||
        !ReadChunk(reader, "pcgd", pictureChunk)) {
        return {};
    }
    return DecodeChunk(pictureChunk, decoder);
}

// The factory may be null; Load tests it along with the info and the graph.
CCCRLoader::CCCRLoader() : m_factory(surfacefactory::GetSurfaceFactory()) {}

common::CInterfacePtr<ISurface> CCCRLoader::Load(const uint8_t* data, size_t size, CCGManager& manager)
{
    fileimage::CFileImageAnalyser reader(data, size);
    SChunk head;
    if (!ReadChunk(reader, "ccr ", head)) {
        return {};
    }
    fileimage::CFileImageAnalyser headFields(head.data, head.size);
    int32_t version = 0;
    SCut cut;
    // The version sits in the first chunk and the cut in the one after it, so both chunks must be
    // read in this order.
    if (!headFields.ReadInt(version) || version != 1 || !ReadCut(reader, cut)) {
        return {};
    }
    common::CInterfacePtr<ISurface> source = manager.LoadSurface(cut.name);
    if (!source) {
        return {};
    }
    common::CInterfacePtr<ICGInfo> info = manager.LoadInfo(cut.name);
    common::CInterfacePtr<IGraph> graph = graph::GetGraph();
    if (!info || !m_factory || !graph) {
        return {};
    }
    ISurface* from = source.Get();
    const int64_t sourceArea = int64_t{from->GetWidth()} * from->GetHeight();
    // A 100 x 100 source gives 40000, so the fixed allowance of 1048576 pixels applies; a 1000 x
    // 1000 source allows 4000000. The products are taken in 64 bits so that large sizes cannot
    // wrap past the test.
    if (int64_t{cut.width} * cut.height > std::max(kCutSlackPixels, sourceArea * kCutAreaPerSourceArea)) {
        return {};
    }
    ISurface* made = nullptr;
    // The new surface gets the same planes as the source. A source with neither leaves this null,
    // and the load fails below.
    if (from->HasPixels()) {
        made = from->HasAlpha() ? m_factory->CreateSurface(cut.width, cut.height, 32)
                                : m_factory->CreatePixelSurface(cut.width, cut.height, 32);
    } else if (from->HasAlpha()) {
        made = m_factory->CreateAlphaSurface(cut.width, cut.height);
    }
    common::CInterfacePtr<ISurface> target(made);
    if (!target) {
        return {};
    }
    int64_t sx = cut.x;
    int64_t sy = cut.y;
    int64_t cw = cut.width;
    int64_t ch = cut.height;
    int64_t dx = 0;
    int64_t dy = 0;
    // The cut is given in coordinates of the untrimmed picture, while the surface holds only the
    // inner part, so the position is shifted by the margins.
    if (info->GetKind() == kInfoPCF) {
        const int64_t left = info->GetLeftMargin();
        const int64_t top = info->GetTopMargin();
        const int64_t innerW = static_cast<int64_t>(info->GetWidth()) - info->GetRightMargin() - left;
        const int64_t innerH = static_cast<int64_t>(info->GetHeight()) - info->GetBottomMargin() - top;
        // A cut starting in the left margin leaves that strip of the target untouched: with left
        // 20, x 5 and width 50, the copy starts at source 0 and target 15 and is 35 wide. With x
        // 30 it simply starts at source 10.
        if (sx < left) {
            dx = left - sx;
            cw -= left - sx;
            sx = 0;
        } else {
            sx -= left;
        }
        if (sy < top) {
            dy = top - sy;
            ch -= top - sy;
            sy = 0;
        } else {
            sy -= top;
        }
        // Ends the copy at the inner area the info describes; ClipCut then applies the real
        // surface sizes, which may differ.
        cw = std::min(cw, innerW - sx);
        ch = std::min(ch, innerH - sy);
    }
    ClipCut(sx, sy, dx, dy, cw, ch, from->GetWidth(), from->GetHeight(), cut.width, cut.height);
    // A cut that misses its source altogether is no failure: the target is returned without a
    // copy.
    if (cw > 0 && ch > 0) {
        graph->Copy(target.Get(), static_cast<int>(dx), static_cast<int>(dy), from, static_cast<int>(sx),
                    static_cast<int>(sy), static_cast<int>(cw), static_cast<int>(ch));
    }
    return target;
}

common::CInterfacePtr<ICGInfo> ReadDCFInfo(const uint8_t* head, size_t size)
{
    fileimage::CFileImageAnalyser reader(head, size);
    SPictureHead fields;
    // Only the head chunk is needed, but it must lie completely within the given bytes, name
    // included. The picture data after it may be cut off.
    if (!ReadPictureHead(reader, "dcf ", fields)) {
        return {};
    }
    return common::CInterfacePtr<ICGInfo>(
        new CDCFInfo(fields.width, fields.height, fields.bitsPerPixel, std::move(fields.name)));
}

common::CInterfacePtr<ICGInfo> ReadPCFInfo(const uint8_t* head, size_t size)
{
    fileimage::CFileImageAnalyser reader(head, size);
    SPictureHead fields;
    int32_t margins[4] = {};
    // Both the head and the margin chunk must fit in the given bytes.
    if (!ReadPictureHead(reader, "pcf ", fields) || !ReadMargins(reader, margins)) {
        return {};
    }
    return common::CInterfacePtr<ICGInfo>(new CPCFInfo(fields.width, fields.height, fields.bitsPerPixel,
                                                       std::move(fields.name), margins[0], margins[1],
                                                       margins[2], margins[3]));
}

common::CInterfacePtr<ICGInfo> ReadCCRInfo(const uint8_t* head, size_t size)
{
    fileimage::CFileImageAnalyser reader(head, size);
    SCut cut;
    // The first chunk is stepped over whatever its tag and version; CCCRLoader::Load is where
    // those are checked.
    if (!SkipChunk(reader) || !ReadCut(reader, cut)) {
        return {};
    }
    return common::CInterfacePtr<ICGInfo>(
        new CCCRInfo(cut.width, cut.height, cut.bitsPerPixel, std::move(cut.name), cut.scaleX, cut.scaleY));
}

bool ReadDCFSize(const uint8_t* head, size_t size, int& width, int& height)
{
    fileimage::CFileImageAnalyser reader(head, size);
    int32_t w = 0;
    int32_t h = 0;
    // Skips tag, chunk size and version, four bytes each. The chunk is not checked against the
    // data, so 20 bytes are enough even when the name is cut off.
    if (!reader.Skip(12) || !reader.ReadInt(w) || !reader.ReadInt(h)) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool ReadPCFSize(const uint8_t* head, size_t size, int& width, int& height)
{
    fileimage::CFileImageAnalyser reader(head, size);
    SChunk chunk;
    // Unlike ReadDCFSize, this needs the whole first chunk within the given bytes, though its tag
    // may be anything. The outputs are written only once both values are read.
    if (!ReadChunk(reader, nullptr, chunk)) {
        return false;
    }
    fileimage::CFileImageAnalyser fields(chunk.data, chunk.size);
    int32_t w = 0;
    int32_t h = 0;
    if (!fields.Skip(4) || !fields.ReadInt(w) || !fields.ReadInt(h)) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

bool ReadCCRSize(const uint8_t* head, size_t size, int& width, int& height)
{
    fileimage::CFileImageAnalyser reader(head, size);
    SChunk chunk;
    if (!SkipChunk(reader) || !ReadChunk(reader, nullptr, chunk)) {
        return false;
    }
    fileimage::CFileImageAnalyser fields(chunk.data, chunk.size);
    int32_t w = 0;
    int32_t h = 0;
    int32_t scaleX = 0;
    int32_t scaleY = 0;
    // Skips the cut's position, then its bit depth between the size and the scales.
    if (!fields.Skip(8) || !fields.ReadInt(w) || !fields.ReadInt(h) || !fields.Skip(4) ||
        !fields.ReadInt(scaleX) || !fields.ReadInt(scaleY)) {
        return false;
    }
    // The products are taken in 64 bits: two large factors would overflow an int.
    const int64_t scaledW = w > 0 && scaleX > 0 ? static_cast<int64_t>(w) * scaleX / 100 : 0;
    // The division drops fractions: 33 at 50 percent gives 16. A size or scale of zero or less
    // gives 0 and still counts as success.
    const int64_t scaledH = h > 0 && scaleY > 0 ? static_cast<int64_t>(h) * scaleY / 100 : 0;
    // Tested before the narrowing casts, so a refused size leaves the caller's values unchanged.
    if (scaledW > std::numeric_limits<int>::max() || scaledH > std::numeric_limits<int>::max()) {
        return false;
    }
    width = static_cast<int>(scaledW);
    height = static_cast<int>(scaledH);
    return true;
}

}  // namespace cgmanager
