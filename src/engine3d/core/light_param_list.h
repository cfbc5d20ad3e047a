// The 41 light and tone values a scene hands to the shaders, and their "LITP"
// block: the content of a light-parameter file, the light part of a scene save
// and what the script library writes for an instance's light parameters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace lumboengine {

class CLightParamList {
public:
    static constexpr std::size_t kCount = 41;
    // "LITP", the version and the values.
    static constexpr std::size_t kBlockSize = 8 + 4 * kCount;

    // Made holding the defaults.
    CLightParamList();

    void SetDefaults();
    void Write(fileimage::CFileImageMaker& maker) const;
    // The defaults are set first and stay when the tag, the version (0) or the
    // values are wrong or short: no value is taken unless all are there.
    bool Read(fileimage::CFileImageAnalyser& analyser);

    float Get(std::size_t index) const { return index < kCount ? m_values[index] : 0.0f; }
    // False for an index out of range.
    bool Set(std::size_t index, float value);
    const std::array<float, kCount>& Values() const { return m_values; }

    bool operator==(const CLightParamList&) const = default;

private:
    std::array<float, kCount> m_values{};
};

// The light parameters of a light-parameter file's bytes: none when there are
// no bytes or the block does not read.
std::unique_ptr<CLightParamList> ReadLightParamFile(const uint8_t* data, std::size_t size);

}  // namespace lumboengine
