// What the poly data tests load models with: a texture source that makes a
// plain surface for each name it was told about, definition trees from EX
// text, and small models for the model writer.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/lumbo_ex_reader.h"
#include "engine3d/core/notice_recorder.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/models/poly_data.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "modelpack/model_writer.h"

namespace polytest {

// Textures by name; a name it does not know does not load. Every request is kept.
class CFakeTextureSource final : public lumboengine::IPolyTextureSource {
public:
    CFakeTextureSource()
    {
        graph::CreateGraph();
        graph_ = graph::GetGraph();
    }

    // A w x h picture under the name (with alpha when asked).
    void Add(const std::string& name, int width, int height, bool alpha = true)
    {
        pictures_[name] = {width, height, alpha};
    }

    bool LoadFrames(lumboengine::TextureSet& frames, const std::string& name,
                    const std::string& second) override
    {
        frames.clear();
        if (name.empty()) {
            return true;
        }
        lumboengine::GameTexturePtr first = GetTexture(name, second);
        if (!first) {
            lumboengine::ReportEngineError("frame 0 of " + name);
            return false;
        }
        frames.push_back(first);
        for (int frame = 1;; ++frame) {
            lumboengine::GameTexturePtr next = GetTexture(lumboengine::MakeFrameName(frame, name),
                                                          lumboengine::MakeFrameName(frame, second));
            if (!next) {
                return true;
            }
            frames.push_back(next);
        }
    }
    lumboengine::GameTexturePtr GetTexture(const std::string& name, const std::string& second) override
    {
        requests.push_back(second.empty() ? name : name + "+" + second);
        return Make(name);
    }
    lumboengine::GameTexturePtr GetNormalTexture(const std::string& name, const std::string& second) override
    {
        requests.push_back("normal " + (second.empty() ? name : name + "+" + second));
        return Make(name);
    }
    lumboengine::GameTexturePtr MakeTexture(ISurface* surface, const std::string& name) override
    {
        if (failPages) {
            return {};
        }
        auto texture = std::make_shared<lumboengine::CGameTexture>();
        texture->SetSurface(resources_, surface, name);
        made.push_back(texture);
        return texture;
    }
    ISurfaceFactory* GetSurfaceFactory() override { return factory_.Get(); }
    IGraph* GetGraph() override { return graph_.Get(); }

    std::vector<std::string> requests;
    std::vector<lumboengine::GameTexturePtr> made;
    bool failPages = false;

private:
    struct SPicture {
        int width;
        int height;
        bool alpha;
    };

    lumboengine::GameTexturePtr Make(const std::string& name)
    {
        const auto found = pictures_.find(name);
        if (found == pictures_.end()) {
            return {};
        }
        if (auto cached = cache_.find(name); cached != cache_.end()) {
            return cached->second;
        }
        const SPicture& picture = found->second;
        common::CInterfacePtr<ISurface> surface(
            picture.alpha ? factory_->CreateSurface(picture.width, picture.height, 32)
                          : factory_->CreatePixelSurface(picture.width, picture.height, 32));
        auto texture = std::make_shared<lumboengine::CGameTexture>();
        texture->SetSurface(resources_, surface.Get(), name);
        cache_[name] = texture;
        return texture;
    }

    common::CInterfacePtr<ISurfaceFactory> factory_{new surfacefactory::CSurfaceFactory()};
    common::CInterfacePtr<IGraph> graph_;
    // Never opened: the textures here are all of level 0 and never ask it for anything.
    lumboengine::CResourceManager resources_{{}, {}, {}, {}, false};
    std::map<std::string, SPicture> pictures_;
    std::map<std::string, lumboengine::GameTexturePtr> cache_;
};

// Definition trees from EX text, read through the engine's 3-D definition reader.
class CDefinitions {
public:
    CDefinitions() : reader_(new lumboengine::CLumboEXReader()) {}
    // The tree of the text, entered under its own folder key.
    IEXTreeReader* Tree(const std::string& text)
    {
        const std::string key = "t" + std::to_string(next_++);
        EXPECT_TRUE(reader_->AddText(key, text)) << text;
        return reader_->FindEntry(key.c_str());
    }

private:
    common::CInterfacePtr<lumboengine::CLumboEXReader> reader_;
    int next_ = 0;
};

using PolyPtr = common::CInterfacePtr<lumboengine::CPolyData>;

// The face of a triangle (a, b, c) of one object, normal (0, 0, 1) at each corner.
inline modelpack::SFace Face(uint32_t a, uint32_t b, uint32_t c, uint32_t subMaterial = 0)
{
    modelpack::SFace face;
    face.vertex = {a, b, c};
    face.uv1 = {0, 0, 0};
    face.normal = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    face.subMaterial = subMaterial;
    return face;
}

// An object of n triangles side by side, vertices 3i, 3i + 1, 3i + 2.
inline modelpack::SObject Strip(const std::string& name, uint32_t material, int triangles)
{
    modelpack::SObject object;
    object.name = name;
    object.material = material;
    for (int i = 0; i < triangles; ++i) {
        const auto x = static_cast<float>(i);
        object.vertices.push_back({{x, 0, 0}, {}});
        object.vertices.push_back({{x + 1, 0, 0}, {}});
        object.vertices.push_back({{x, 1, 0}, {}});
        const auto first = static_cast<uint32_t>(3 * i);
        object.faces.push_back(Face(first, first + 1, first + 2));
    }
    return object;
}

inline modelpack::SMaterial Material(const std::string& name, std::vector<modelpack::STexture> textures = {})
{
    modelpack::SMaterial material;
    material.name = name;
    material.textures = std::move(textures);
    return material;
}

class PolyFixture : public ::testing::Test {
protected:
    PolyFixture() { lumboengine::RecordMainThread(); }

    PolyPtr Load(const modelpack::SModel& model, IEXTreeReader* definition = nullptr, bool merge = false,
                 const std::string& path = "Chara\\Rock\\Rock.pol", const std::string& name = "Chara\\Rock")
    {
        const std::vector<uint8_t> bytes = modelpack::WritePol(model);
        PolyPtr poly(new lumboengine::CPolyData(name, nullptr));
        if (!poly->Load(bytes.data(), bytes.size(), definition, path, textures, merge)) {
            return {};
        }
        return poly;
    }

    engine3dtest::CNoticeRecorder notices;
    CFakeTextureSource textures;
    CDefinitions definitions;
};

}  // namespace polytest
