// Fixtures of the flat animation tests: pictures from the engine's PNG writer,
// the decoder service the reader needs, and flats from the flat writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/interface_ptr.h"
#include "cgconv/picture_writers.h"
#include "data/qpa_factory.h"
#include "flatpack/flat_writer.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "parts/animation/flat_data.h"
#include "qpapack/memory_archive.h"

namespace flattest {

using Bytes = std::vector<uint8_t>;

// Archive 3 is an archive in memory; loads of archive files are recorded.
class FakeFactory : public common::SuicideRefCounter<IQPAFactory> {
public:
    FakeFactory() : archive(new qpapack::CMemoryArchive), empty(new qpapack::CMemoryArchive) {}
    bool Exists(const char*) override { return false; }
    bool Load(std::int32_t number, const char* path) override
    {
        loads.emplace_back(number, path);
        return true;
    }
    IQPAFile* Get(std::int32_t number) override { return number == 3 ? archive.Get() : empty.Get(); }

    common::CInterfacePtr<qpapack::CMemoryArchive> archive;
    common::CInterfacePtr<qpapack::CMemoryArchive> empty;
    std::vector<std::pair<int32_t, std::string>> loads;
};

// A picture whose pixel (x, y) has alpha 255 where opaque(x, y) says so, else 0.
template <class F>
Bytes PNG(int width, int height, F opaque)
{
    surfacefactory::CSurfaceFactory factory;
    common::CInterfacePtr<ISurface> surface(factory.CreateSurface(width, height, 32));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = surface->GetPixelAddress(x, y);
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 0x80;
            p[3] = opaque(x, y) ? 255 : 0;
        }
    }
    Bytes bytes;
    EXPECT_TRUE(cgconv::EncodePNG(*surface.Get(), bytes));
    return bytes;
}

inline Bytes PNG(int width, int height)
{
    return PNG(width, height, [](int, int) { return true; });
}

// The process-wide decoder service the reader takes, for one test's lifetime.
class FlatReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        surfacefactory::CreateSurfaceFactory();
        decodecg::CreateDecodeCG();
    }
    void TearDown() override
    {
        decodecg::ReleaseDecodeCG();
        surfacefactory::ReleaseSurfaceFactory();
    }

    static std::unique_ptr<partsengine::CFlatData> Parse(const Bytes& bytes)
    {
        auto data = std::make_unique<partsengine::CFlatData>();
        if (!data->Parse(bytes.data(), static_cast<int32_t>(bytes.size()))) {
            return nullptr;
        }
        return data;
    }
};

inline flatpack::SHeader Header(int32_t version)
{
    flatpack::SHeader header;
    header.version = version;
    return header;
}

inline flatpack::SLibraryItem Item(const std::string& name, int32_t type, Bytes data)
{
    return flatpack::SLibraryItem{name, type, std::move(data)};
}

inline flatpack::SLayer DrawLayer(const std::string& name, const std::string& object, int32_t start,
                                  std::vector<std::vector<flatpack::SDrawKey>> frames)
{
    flatpack::SLayer layer;
    layer.name = name;
    layer.objectName = object;
    layer.type = 3;
    layer.startFrame = start;
    layer.frameCount = static_cast<int32_t>(frames.size());
    layer.frames = std::move(frames);
    return layer;
}

}  // namespace flattest
