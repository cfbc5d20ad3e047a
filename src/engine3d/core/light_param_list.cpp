/*
 * Keeps a fixed array of floats that starts from a table of defaults and travels as a tagged
 * block. Write and Read share one layout of tag, zero version and values in index order, so they
 * must change together. ReadLightParamFile wraps Read and turns a failed read into no list.
 */
#include "engine3d/core/light_param_list.h"

#include <cstring>
#include <string>

#include "base/file_image.h"

namespace lumboengine {

namespace {

// Tone scale, filmic curve, directional light direction and three colours,
// scattering strengths, distance, direction and two colours; 33 to 40 spare.
constexpr std::array<float, CLightParamList::kCount> kDefaults = {
    1.0f, 1.0f, 0.22f, 0.3f, 0.1f, 0.2f, 0.01f, 0.3f,  -1.0f, -1.0f,  1.0f,  1.2f,  1.2f, 1.2f,
    0.5f, 0.5f, 0.5f,  0.3f, 0.3f, 0.3f, 0.25f, 1.25f, 0.05f, 140.0f, -1.0f, -1.0f, 1.0f, 1.0f,
    1.0f, 1.0f, 0.5f,  0.5f, 0.5f, 0.0f, 0.0f,  0.0f,  0.0f,  0.0f,   0.0f,  0.0f,  0.0f};

constexpr char kTag[] = "LITP";
// The array has a fifth byte, its terminating 0, which is not part of the tag compared and
// skipped.
constexpr int kTagSize = 4;

}  // namespace

CLightParamList::CLightParamList() : m_values(kDefaults) {}

void CLightParamList::SetDefaults()
{
    m_values = kDefaults;
}

bool CLightParamList::Set(std::size_t index, float value)
{
    if (index >= kCount) {
        return false;
    }
    m_values[index] = value;
    return true;
}

void CLightParamList::Write(fileimage::CFileImageMaker& maker) const
{
    maker.WriteText(kTag);
    maker.WriteInt(0);
    // The index order is the stored order, so moving an entry changes what existing blocks mean.
    for (float value : m_values) {
        maker.WriteFloat(value);
    }
}

bool CLightParamList::Read(fileimage::CFileImageAnalyser& analyser)
{
    SetDefaults();
    // The tag's four bytes are compared whole: ReadFixedString would stop at a 0 byte.
    if (analyser.GetRemaining() < static_cast<std::size_t>(kTagSize) ||
        std::memcmp(analyser.cursor, kTag, kTagSize) != 0 || !analyser.Skip(kTagSize)) {
        return false;
    }
    uint32_t version = 0;
    if (!analyser.ReadUInt(version) || version != 0) {
        return false;
    }
    // One check covers the whole run of 4 * 41 = 164 bytes, so the loop below need not test each
    // ReadFloat. Bytes after the block stay unread for the caller.
    if (analyser.GetRemaining() < 4 * kCount) {
        return false;
    }
    for (float& value : m_values) {
        analyser.ReadFloat(value);
    }
    return true;
}

std::unique_ptr<CLightParamList> ReadLightParamFile(const uint8_t* data, std::size_t size)
{
    if (data == nullptr || size == 0) {
        return nullptr;
    }
    auto list = std::make_unique<CLightParamList>();
    fileimage::CFileImageAnalyser analyser(data, size);
    if (!list->Read(analyser)) {
        return nullptr;
    }
    return list;
}

}  // namespace lumboengine
