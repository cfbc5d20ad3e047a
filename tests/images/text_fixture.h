// Shared pieces of the text surface tests: a scratch game folder for font packs,
// glyphs drawn from ASCII art, and the services a creator needs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "fontpack/font_pack_writer.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "images/graph_implement.h"
#include "images/text_surface_property.h"
#include "support/unique_name.h"

namespace texttest {

// The first font number of the game's font packs.
inline constexpr int32_t kPackFont = textsurface::kExternalFontBase;

class CGameFolder {
public:
    CGameFolder() : m_oldBase(filesystem::GetBaseFolder())
    {
        m_host = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_text");
        std::filesystem::create_directories(m_host);
        std::string engine = m_host.string();
        for (char& c : engine) {
            if (c == '/') {
                c = '\\';
            }
        }
        filesystem::SetBaseFolder(engine);
    }
    ~CGameFolder()
    {
        filesystem::SetBaseFolder(m_oldBase);
        std::error_code ignored;
        std::filesystem::remove_all(m_host, ignored);
    }
    CGameFolder(const CGameFolder&) = delete;
    CGameFolder& operator=(const CGameFolder&) = delete;

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(m_host / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::string m_oldBase;
    std::filesystem::path m_host;
};

// A glyph from rows of '#' (ink) and '.', top row first; every row as wide as the first.
inline fontpack::SGlyph ArtGlyph(uint32_t code, const std::vector<std::string>& art)
{
    const int width = art.empty() ? 0 : static_cast<int>(art[0].size());
    const int height = static_cast<int>(art.size());
    std::vector<uint8_t> ink(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ink[static_cast<std::size_t>(y) * width + x] = art[y][x] == '#' ? 255 : 0;
        }
    }
    fontpack::SGlyph glyph;
    glyph.code = code;
    glyph.width = width;
    glyph.rows = fontpack::PackRows(ink.data(), width, height, width);
    return glyph;
}

// A glyph of width x height all ink.
inline fontpack::SGlyph SolidGlyph(uint32_t code, int width, int height)
{
    return ArtGlyph(code,
                    std::vector<std::string>(static_cast<std::size_t>(height), std::string(width, '#')));
}

inline common::CInterfacePtr<ISurfaceFactory> NewFactory()
{
    return common::CInterfacePtr<ISurfaceFactory>(new surfacefactory::CSurfaceFactory);
}

// The process's usual factory, keeping the widest and the tallest surface asked of it.
class CSizeRecordingFactory final : public common::SuicideRefCounter<ISurfaceFactory> {
public:
    ISurface* CreateSurface(int width, int height, int bits) override
    {
        Note(width, height);
        return m_inner.CreateSurface(width, height, bits);
    }
    ISurface* CreatePixelSurface(int width, int height, int bits) override
    {
        Note(width, height);
        return m_inner.CreatePixelSurface(width, height, bits);
    }
    ISurface* CreateAlphaSurface(int width, int height) override
    {
        Note(width, height);
        return m_inner.CreateAlphaSurface(width, height);
    }

    int widest = 0;
    int tallest = 0;

private:
    void Note(int width, int height)
    {
        widest = std::max(widest, width);
        tallest = std::max(tallest, height);
    }

    surfacefactory::CSurfaceFactory m_inner;
};

inline common::CInterfacePtr<IGraph> NewGraph()
{
    return common::CInterfacePtr<IGraph>(new graph::CGraphImplement);
}

inline int Alpha(ISurface& s, int x, int y)
{
    return s.GetPixelAddress(x, y)[3];
}

}  // namespace texttest
