/*
 * Answers lookups by name in the tables of a loaded flat (pictures, sounds, time lines, stop
 * motions and emitters) and sums the flat up in a readable text. These lookups pass their argument
 * through NormalizeFlatName, so the tables' keys must already be in that form. A picture may sit
 * in the atlas table or in the plain one, and the atlas is asked first. A name that isn't there
 * gives a null pointer, false or untouched outputs.
 */
#include "parts/animation/flat_data.h"

#include "base/sjis_literal.h"
#include "base/string_util.h"

namespace partsengine {

namespace {

// The placeholders must match, in order and type, the arguments GetInfoText passes; kInfoPicture,
// for one, takes the name, two sizes, two yes or no words and the kilobytes.
constexpr auto& kInfoFps = "FPS\n > %d\n\n"_sj;
constexpr auto& kInfoViewSize = "ビューサイズ (px)\n > [%d, %d]\n\n"_sj;
constexpr auto& kInfoCameraDistance = "カメラからの距離 (m)\n > %f\n\n"_sj;
constexpr auto& kInfoPixelsPerMetre = "１ｍのピクセル数\n > %f\n\n"_sj;
constexpr auto& kInfoPartsSize = "パーツとしてのサイズ (px)\n > [%d, %d]\n\n"_sj;
constexpr auto& kInfoEndFrame = "終了フレーム\n > %d\n\n"_sj;
constexpr auto& kInfoSoundCount = "サウンド数\n > %d\n\n"_sj;
constexpr auto& kInfoTextureCount = "テクスチャ数\n > %d枚 %f kb\n\n"_sj;
constexpr auto& kInfoPicture = " >> %s [%d x %d]\n >> αマップ%s ミップマップ%s\n >> %f kb\n\n"_sj;
constexpr auto& kInfoYes = "あり"_sj;
constexpr auto& kInfoNo = "なし"_sj;

// Textures are made with power-of-two sides.
int32_t PowerOfTwoCapped(int32_t n)
{
    if (n < 1) {
        return 0;
    }
    // Counting in 64 bits lets p pass the int32_t range without overflow: 100 gives 128, 1024
    // stays 1024, and an n above 2^30 reaches 2^31 and is cut to INT32_MAX.
    int64_t p = 1;
    while (p < n) {
        p <<= 1;
    }
    return static_cast<int32_t>(std::min<int64_t>(p, INT32_MAX));
}

// A missing name gives a default-made value, which is null for the pointer tables used here. The
// pointer is returned by value, so the caller shares ownership and the object outlives a Clear.
template <class Map>
typename Map::mapped_type FindByFlatName(const Map& map, const std::string& name)
{
    auto it = map.find(NormalizeFlatName(name));
    return it != map.end() ? it->second : typename Map::mapped_type();
}

}  // namespace

std::string NormalizeFlatName(const std::string& name)
{
    std::string copy = name;
    for (size_t i = 0; i < copy.size(); ++i) {
        // The byte after a lead byte belongs to the same character and is passed over unchanged. A
        // lead byte at the very end just ends the loop.
        if (common::IsSJISLeadByte(copy[i])) {
            ++i;
        } else if (copy[i] == '/') {
            copy[i] = '\\';
        }
    }
    return copy;
}

void CFlatData::Clear()
{
    fps = 0;
    secondsPerFrame = 0;
    viewWidth = viewHeight = 0;
    cameraDistance = viewWidthMetres = pixelsPerMetre = metresPerPixel = 0;
    partsWidth = partsHeight = 0;
    scrambled = false;
    mainTimeLine.reset();
    atlasRects.clear();
    pictures.clear();
    // The flags are keyed by surface address, so they must go together with the pictures: a later
    // surface could be given an old address and pick up its flag.
    mipmapFlags.clear();
    sounds.clear();
    timeLines.clear();
    stopMotions.clear();
    emitters.clear();
}

bool CFlatData::AddSound(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // The memory object takes its size as int32_t, hence the upper limit.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    // A second sound of the same name replaces the first. The name is stored as given, so it must
    // already be normalised for GetSound to find it.
    sounds.insert_or_assign(name, common::CInterfacePtr<IMemory>(new common::CIMemory(
                                      bytes.data(), static_cast<int32_t>(bytes.size()))));
    return true;
}

bool CFlatData::HasPicture(const std::string& name) const
{
    const std::string key = NormalizeFlatName(name);
    return atlasRects.count(key) != 0 || pictures.count(key) != 0;
}

bool CFlatData::HasTimeLine(const std::string& name) const
{
    return timeLines.count(NormalizeFlatName(name)) != 0;
}

bool CFlatData::HasStopMotion(const std::string& name) const
{
    return stopMotions.count(NormalizeFlatName(name)) != 0;
}

bool CFlatData::HasEmitter(const std::string& name) const
{
    return emitters.count(NormalizeFlatName(name)) != 0;
}

common::CInterfacePtr<ISurface> CFlatData::GetPicture(const std::string& name) const
{
    const std::string key = NormalizeFlatName(name);
    // For an atlas picture this is the surface shared by the atlas, not a cut-out; GetAtlasRect
    // tells which part of it belongs to the name.
    if (auto it = atlasRects.find(key); it != atlasRects.end()) {
        return it->second.surface;
    }
    if (auto it = pictures.find(key); it != pictures.end()) {
        return it->second;
    }
    return {};
}

bool CFlatData::GetAtlasRect(const std::string& name, common::CRect& rect) const
{
    auto it = atlasRects.find(NormalizeFlatName(name));
    if (it == atlasRects.end()) {
        return false;
    }
    rect = it->second.rect;
    return true;
}

void CFlatData::GetPictureSize(const std::string& name, int32_t& width, int32_t& height) const
{
    // The name may be a stop motion's, in which case its picture is measured. The atlas rectangle
    // is tried before the surface, which would give the size of the whole atlas: a 64 x 32 picture
    // in a 1024 x 1024 atlas must give 64 x 32. An unknown name leaves both outputs as they were,
    // so the caller should set them first.
    std::string picture = name;
    if (auto motion = GetStopMotion(name)) {
        picture = motion->pictureName;
    }
    common::CRect rect;
    if (GetAtlasRect(picture, rect)) {
        width = rect.size.cx;
        height = rect.size.cy;
    } else if (auto surface = GetPicture(picture)) {
        width = surface->GetWidth();
        height = surface->GetHeight();
    }
}

bool CFlatData::IsMipmapped(const ISurface* surface) const
{
    auto it = mipmapFlags.find(surface);
    // A surface without a recorded flag counts as having no mipmaps.
    return it != mipmapFlags.end() && it->second == 1;
}

common::CInterfacePtr<IMemory> CFlatData::GetSound(const std::string& name) const
{
    return FindByFlatName(sounds, name);
}

std::shared_ptr<CFlatTimeLineData> CFlatData::GetTimeLine(const std::string& name) const
{
    return FindByFlatName(timeLines, name);
}

std::shared_ptr<CFlatStopMotionData> CFlatData::GetStopMotion(const std::string& name) const
{
    return FindByFlatName(stopMotions, name);
}

std::shared_ptr<CFlatEmitterData> CFlatData::GetEmitter(const std::string& name) const
{
    return FindByFlatName(emitters, name);
}

void CFlatData::GetPictureNames(std::vector<std::string>& names) const
{
    names.clear();
    // Atlas names come first, then the plain ones; a name in both tables appears twice.
    for (const auto& entry : atlasRects) {
        names.push_back(entry.first);
    }
    for (const auto& entry : pictures) {
        names.push_back(entry.first);
    }
}

void CFlatData::GetSoundNames(std::vector<std::string>& names) const
{
    names.clear();
    for (const auto& entry : sounds) {
        names.push_back(entry.first);
    }
}

int32_t CFlatData::FindLabelFrame(const std::string& label) const
{
    if (!mainTimeLine) {
        return -1;
    }
    // The first layer, in order, that knows the label decides. Only the main time line is
    // searched, and -1 means not found both here and in the layers.
    for (const auto& layer : mainTimeLine->layers) {
        if (const int32_t frame = layer->FindLabel(label); frame != -1) {
            return frame;
        }
    }
    return -1;
}

std::string CFlatData::GetInfoText()
{
    // The text is built once and kept, so it should first be asked for when the tables are filled.
    if (!infoText.empty()) {
        return infoText;
    }
    // The picture blocks are gathered apart because the line with their total is printed before
    // them.
    std::string pictureBlocks;
    double totalKilobytes = 0;
    // Atlas entries are left out of the list, the count and the total. Each surface is used
    // without a null check, so the table must hold none.
    for (const auto& [name, surface] : pictures) {
        const int32_t width = surface->GetWidth();
        const int32_t height = surface->GetHeight();
        const bool mipmapped = IsMipmapped(surface.Get());
        // Four bytes a pixel, half as much again for the mipmap chain.
        const double kilobytes = static_cast<double>(PowerOfTwoCapped(height)) * PowerOfTwoCapped(width) *
                                 (mipmapped ? 0.005859375 : 0.00390625);
        // Sides are rounded up before the sum: 100 x 60 counts as 128 x 64, or 8192 pixels, which
        // makes 32 kb, or 48 kb with mipmaps.
        totalKilobytes += kilobytes;
        pictureBlocks +=
            common::Format(kInfoPicture, name, width, height, surface->HasAlpha() ? kInfoYes : kInfoNo,
                           mipmapped ? kInfoYes : kInfoNo, kilobytes);
    }
    std::string text = common::Format(kInfoFps, fps);
    text += common::Format(kInfoViewSize, viewWidth, viewHeight);
    text += common::Format(kInfoCameraDistance, static_cast<double>(cameraDistance));
    // Worked out from the view's width instead of read from pixelsPerMetre: 800 pixels over 4
    // metres show as 200.
    text += common::Format(kInfoPixelsPerMetre,
                           static_cast<double>(static_cast<float>(viewWidth) / viewWidthMetres));
    text += common::Format(kInfoPartsSize, partsWidth, partsHeight);
    text += common::Format(kInfoEndFrame, mainTimeLine ? mainTimeLine->endFrame : -1);
    text += common::Format(kInfoSoundCount, static_cast<int32_t>(sounds.size()));
    text += common::Format(kInfoTextureCount, static_cast<int32_t>(pictures.size()), totalKilobytes);
    text += pictureBlocks;
    infoText = text;
    return text;
}

}  // namespace partsengine
