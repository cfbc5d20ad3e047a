// A resource manager over a real surface factory, pixel operations, picture
// decoder and an archive in memory (or on disk), with the fake object factory
// and a recorded error report.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/qpa_test_folder.h"
#include "engine3d/core/resource_fakes.h"
#include "engine3d/core/resource_manager.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "images/graph.h"
#include "qpapack/memory_archive.h"
#include "qpapack/zlb_writer.h"

namespace resourcetest {

class CResourceFixture : public ::testing::Test {
protected:
    using SurfacePtr = common::CInterfacePtr<ISurface>;

    // surfaces_ is ready here because its member initializer runs before this body, so the decoder
    // can be built on it. g_deaths outlives a single test and must start each one at zero.
    CResourceFixture()
    {
        graph::CreateGraph();
        graph_ = graph::GetGraph();
        decoder_ = common::CInterfacePtr<IDecodeCG>(new decodecg::CDecodeCG(surfaces_));
        g_deaths = 0;
    }

    // A manager over the archive, opened on the folder "3D" of the scratch folder.
    std::unique_ptr<lumboengine::CResourceManager> MakeManager(bool developmentMode,
                                                               common::CInterfacePtr<IQPAFile> archive = {})
    {
        // Without an archive of its own the caller gets the in-memory one, which a test may go on
        // filling after the manager is opened.
        if (!archive) {
            archive = common::CInterfacePtr<IQPAFile>::Share(archive_.Get());
        }
        auto manager = std::make_unique<lumboengine::CResourceManager>(archive, surfaces_, graph_, decoder_,
                                                                       developmentMode);
        // Set before Open, since Open gives the factory its definition folder. The manager is
        // handed a raw pointer here and a callback that uses this fixture, so it must not outlive
        // the fixture.
        manager->SetObjectFactory(&factory_);
        manager->SetErrorReport([this](const std::string& text) { messages_.push_back(text); });
        EXPECT_TRUE(manager->Open(folder_.Engine() + "\\3D"));
        return manager;
    }

    void AddZlb(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        archive_->Add(qpapack::MakeZlbEntryName(name), qpapack::MakeZlbEntry(bytes.data(), bytes.size()));
    }
    // The entry gets .qnt after the full name, so wood.qnt is stored as wood.qnt.qnt and asked for
    // as wood.qnt; the same goes for names ending in .png.
    void AddPicture(const std::string& name, ISurface* surface)
    {
        archive_->Add(name + ".qnt", Encode(surface));
    }
    // The file goes under 3D, the folder name MakeManager opens, with backslashes made into
    // slashes: tex\a.png becomes 3D/tex/a.png.
    void WriteLoose(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string host = "3D/" + name;
        for (char& c : host) {
            if (c == '\\') {
                c = '/';
            }
        }
        folder_.WriteFile(host, bytes);
    }

    // A surface of the factory's kind whose pixel at (x, y) gets the bytes fill(x, y) gives.
    SurfacePtr MakeSurface(int width, int height, surfacefactory::SurfaceKind kind,
                           const std::function<std::array<uint8_t, 4>(int, int)>& fill = {})
    {
        ISurface* surface = kind == surfacefactory::SurfaceKind::ColourAndAlpha
                                ? surfaces_->CreateSurface(width, height, 32)
                            : kind == surfacefactory::SurfaceKind::ColourOnly
                                ? surfaces_->CreatePixelSurface(width, height, 32)
                                : surfaces_->CreateAlphaSurface(width, height);
        SurfacePtr held(surface);
        // Each pixel takes four bytes, so fill is for the two 32-bit kinds; the tests make
        // alpha-only surfaces without it.
        if (fill) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const auto bytes = fill(x, y);
                    std::copy(bytes.begin(), bytes.end(), held->GetPixelAddress(x, y));
                }
            }
        }
        return held;
    }

    std::vector<uint8_t> Encode(ISurface* surface)
    {
        common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
        common::CInterfacePtr<IMemory> block(encoder->Encode(surface));
        EXPECT_TRUE(block);
        // A failed encode is recorded as a test failure and yields no bytes, so the null block is
        // not read.
        return block ? std::vector<uint8_t>(block->GetData(), block->GetData() + block->GetSize())
                     : std::vector<uint8_t>();
    }

    qpatest::CGameFolder folder_;
    common::CInterfacePtr<ISurfaceFactory> surfaces_{new surfacefactory::CSurfaceFactory()};
    common::CInterfacePtr<IGraph> graph_;
    common::CInterfacePtr<IDecodeCG> decoder_;
    // Held by a counted pointer so that a test can put an empty archive in its place between
    // cases.
    common::CInterfacePtr<qpapack::CMemoryArchive> archive_{new qpapack::CMemoryArchive()};
    CFakeFactory factory_;
    std::vector<std::string> messages_;
};

}  // namespace resourcetest
