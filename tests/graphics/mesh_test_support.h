// What the mesh renderer's tests share: a shader description with every field settable, a game folder of
// their own (the "Shader" development folder and "Data\\Shader.slk"), and the notices a test provokes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/debug_output.h"
#include "base/file.h"
#include "base/math3d.h"
#include "base/user_notice.h"
#include "graphics/mesh_param_interface.h"
#include "graphics/mesh_shader_text.h"
#include "platform/debug_console.h"
#include "support/unique_name.h"

namespace meshtest {

// Every getter answers its field; the pass number starts at the one given (20 unless said).
struct SParam : IShaderParam {
    // Explicit, so that a bare number is not taken for a shader description by accident.
    explicit SParam(int passNumber = 20) : pass(passNumber) {}
    // The fields are public and read at each call, so a test may change one between two uses of
    // the same object.
    int pass, mode = 0, bump = 0, lapping = 0, debug = 0, shadeOffNumber = 0;
    uint8_t shadow = 0, fog = 0, lightMap = 0, z = 0, lighting = 0, softFog = 0, texture = 0, vertexOp = 0,
            env = 0, specular = 0, sky = 0, zOffset = 0, grey = 0, edge = 0, instancing = 0, g = 0, w = 0;
    int GetPassNumber() override { return pass; }
    int GetMode() override { return mode; }
    // The five special passes share the one field mode, so at most one of these answers true, and
    // with the default 0 none does. A test cannot ask for two of them at once.
    bool IsShadowMap() override { return mode == 1; }
    bool IsShadeOff() override { return mode == 2; }
    bool IsDepthOfField() override { return mode == 3; }
    bool IsSSAO() override { return mode == 4; }
    bool IsBicubic() override { return mode == 5; }
    uint8_t GetShadowMode() override { return shadow; }
    int GetBumpMode() override { return bump; }
    uint8_t GetFog() override { return fog; }
    uint8_t GetLightMap() override { return lightMap; }
    uint8_t GetZ() override { return z; }
    uint8_t GetLighting() override { return lighting; }
    uint8_t GetSoftFogEdge() override { return softFog; }
    int GetTextureLapping() override { return lapping; }
    uint8_t GetTexture() override { return texture; }
    int GetDebug() override { return debug; }
    uint8_t GetVertexOperation() override { return vertexOp; }
    uint8_t GetEnvMapping() override { return env; }
    uint8_t GetSpecularMode() override { return specular; }
    uint8_t GetSkyDome() override { return sky; }
    uint8_t GetZOffset() override { return zOffset; }
    uint8_t GetGrayscale() override { return grey; }
    uint8_t GetEdge() override { return edge; }
    uint8_t GetDrawInstancing() override { return instancing; }
    uint8_t GetShadeOffG() override { return g; }
    uint8_t GetShadeOffW() override { return w; }
    int GetShadeOffNumber() override { return shadeOffNumber; }
};

struct SMatrixList final : IMatrixList {
    std::vector<math3d::SMatrix44> matrices;
    int GetCount() override { return static_cast<int>(matrices.size()); }
    // Points into the vector, so the result holds only until matrices grows or is destroyed. The
    // index is not checked and must be below GetCount().
    const float* GetMatrix(int index) override { return matrices[static_cast<size_t>(index)].m; }
};

struct SIndexList final : IMatrixIndexList {
    std::vector<int> indices;
    int GetCount() override { return static_cast<int>(indices.size()); }
    // Unchecked like the matrix list: the index must be below GetCount().
    int GetIndex(int index) override { return indices[static_cast<size_t>(index)]; }
};

struct SShadow final : IRenderShadowParam {
    // Identity, no bias and a zero direction by default, so a test sets only the values it is
    // about.
    math3d::SMatrix44 matrix = math3d::SMatrix44::Identity();
    float bias = 0.0f;
    float direction[3] = {};
    float split = 0.0f;
    const float* GetMatrix() override { return matrix.m; }
    float GetBias() override { return bias; }
    float GetLightDirectionX() override { return direction[0]; }
    float GetLightDirectionY() override { return direction[1]; }
    float GetLightDirectionZ() override { return direction[2]; }
    float GetSplit() override { return split; }
};

// Render values with every field at hand.
struct SRender final : IRenderParam {
    float camera[3] = {};
    math3d::SMatrix44 view = math3d::SMatrix44::Identity();
    math3d::SMatrix44 projection = math3d::SMatrix44::Identity();
    float nearPlane = 0.0f, farPlane = 0.0f, softFogScale = 0.0f, scene1 = 0.0f, scene2 = 0.0f,
          shadowStrength = 0.0f;
    float edge[3] = {};
    // Not owned; the test keeps the shadow object alive as long as this one is used. Null also
    // makes IsShadowMapReady answer false, so the two getters cannot contradict each other.
    IRenderShadowParam* shadow = nullptr;
    // One pair of sizes answers for both the screen and the depth map, so they are the same size
    // in these tests.
    int width = 0, height = 0, displayMode = 0;
    // Holds indices 0 to 40; GetLightValue answers 0 for anything outside, so a caller may ask for
    // any index without reading past the array.
    float lights[41] = {};

    float GetCameraX() override { return camera[0]; }
    float GetCameraY() override { return camera[1]; }
    float GetCameraZ() override { return camera[2]; }
    const float* GetViewMatrix() override { return view.m; }
    float GetNearPlane() override { return nearPlane; }
    float GetFarPlane() override { return farPlane; }
    const float* GetProjectionMatrix() override { return projection.m; }
    int GetTextureFilter() override { return 0; }
    IRenderShadowParam* GetShadowParam() override { return shadow; }
    int GetFogValue() override { return 0; }
    int GetZMapWidth() override { return width; }
    int GetZMapHeight() override { return height; }
    IRenderTexture* GetZMapTexture() override { return nullptr; }
    // This switch and the three after it are fixed at 1, so the render values never turn a feature
    // off and the shader description alone decides.
    int GetLightingSwitch() override { return 1; }
    int GetLightMapSwitch() override { return 1; }
    int GetSpecularSwitch() override { return 1; }
    int GetSoftFogSwitch() override { return 1; }
    float GetSoftFogScale() override { return softFogScale; }
    bool IsEdgePass() override { return false; }
    float GetSceneValue1() override { return scene1; }
    float GetSceneValue2() override { return scene2; }
    float GetEdgeColorR() override { return edge[0]; }
    float GetEdgeColorG() override { return edge[1]; }
    float GetEdgeColorB() override { return edge[2]; }
    int GetScreenWidth() override { return width; }
    int GetScreenHeight() override { return height; }
    float GetLightValue(int index) override { return index >= 0 && index <= 40 ? lights[index] : 0.0f; }
    bool IsShadowMapReady() override { return shadow != nullptr; }
    float GetShadowStrength() override { return shadowStrength; }
    int GetDisplayMode() override { return displayMode; }
};

// Draw values with every field at hand.
struct SDraw final : IDrawParam {
    math3d::SMatrix44 world = math3d::SMatrix44::Identity();
    // Not owned. Setting it also turns GetSkinning to 1, so there is no separate flag to keep in
    // step; boneIndices has to be set by itself.
    IMatrixList* bones = nullptr;
    IMatrixIndexList* boneIndices = nullptr;
    // White, no added colour and full alpha: the defaults leave a colour they are multiplied with
    // unchanged.
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float add[4] = {};
    float alpha = 1.0f;
    float shadowStrength = 0.0f, parallax = 0.0f, relief = 0.0f, grey = 0.0f;
    float scroll[2] = {};
    // The first two serve the texture's U and V, the last two the lapping texture's.
    float factors[4] = {};
    float specular[4] = {};
    float specularPower = 0.0f;
    uint8_t constantFlag = 0;
    // The count comes from the vector's size, so an empty one means 0 instances. Matrix pointers
    // hold until the vector changes.
    std::vector<math3d::SMatrix44> instances;

    const float* GetWorldMatrix() override { return world.m; }
    IMatrixList* GetMatrixList() override { return bones; }
    IMatrixIndexList* GetMatrixIndexList() override { return boneIndices; }
    uint8_t GetSkinning() override { return bones != nullptr ? 1 : 0; }
    bool GetLighting() override { return true; }
    bool GetReceiveShadow() override { return false; }
    float GetShadowStrength() override { return shadowStrength; }
    bool GetDepthOnly() override { return false; }
    float GetColorR() override { return colour[0]; }
    float GetColorG() override { return colour[1]; }
    float GetColorB() override { return colour[2]; }
    float GetColorA() override { return colour[3]; }
    float GetAddColorR() override { return add[0]; }
    float GetAddColorG() override { return add[1]; }
    float GetAddColorB() override { return add[2]; }
    float GetAddColorA() override { return add[3]; }
    float GetAlpha() override { return alpha; }
    bool GetSkyDome() override { return false; }
    // All texture getters answer null, and HasTexture and HasNormalMap agree with that, so a test
    // that needs a texture has to bring it to the device some other way.
    ITexture* GetTexture() override { return nullptr; }
    ITexture* GetLappingTexture() override { return nullptr; }
    ITexture* GetNormalTexture() override { return nullptr; }
    ITexture* GetLappingNormalTexture() override { return nullptr; }
    ITexture* GetSpareTexture1() override { return nullptr; }
    ITexture* GetSpareTexture2() override { return nullptr; }
    ITexture* GetSubTexture() override { return nullptr; }
    uint8_t GetTextureClamp() override { return 0; }
    uint8_t GetLappingClamp() override { return 0; }
    uint8_t GetNormalClamp() override { return 0; }
    uint8_t GetLappingNormalClamp() override { return 0; }
    uint8_t GetSpareClamp1() override { return 0; }
    uint8_t GetSpareClamp2() override { return 0; }
    uint8_t GetSubTextureClamp() override { return 0; }
    bool HasTexture() override { return false; }
    uint8_t HasNormalMap() override { return 0; }
    float GetParallaxScale() override { return parallax; }
    float GetReliefScale() override { return relief; }
    bool GetEnvironmentMapping() override { return false; }
    float GetUVScrollU() override { return scroll[0]; }
    float GetUVScrollV() override { return scroll[1]; }
    float GetTextureFactorU() override { return factors[0]; }
    float GetTextureFactorV() override { return factors[1]; }
    float GetLappingFactorU() override { return factors[2]; }
    float GetLappingFactorV() override { return factors[3]; }
    float GetSpecularR() override { return specular[0]; }
    float GetSpecularG() override { return specular[1]; }
    float GetSpecularB() override { return specular[2]; }
    float GetSpecularA() override { return specular[3]; }
    float GetSpecularPower() override { return specularPower; }
    uint8_t GetSoftFogEdge() override { return 0; }
    bool GetEdge() override { return false; }
    bool IsBillboard() override { return false; }
    float GetGrayscale() override { return grey; }
    // Follows from the amount, so a test that sets grey above 0 switches the effect on with it; 0
    // means off.
    bool IsGrayscale() override { return grey > 0.0f; }
    uint8_t GetConstantFlag() override { return constantFlag; }
    int GetInstanceCount() override { return static_cast<int>(instances.size()); }
    const float* GetInstanceMatrix(int index) override { return instances[static_cast<size_t>(index)].m; }
};

// A base folder of its own for the length of a test.
class GameFolder {
public:
    // The old base folder is saved before the new one is set. Objects may be nested, as the case
    // loop in the shader source test does, if the inner one is destroyed first; otherwise the base
    // folders are put back in the wrong order.
    GameFolder() : oldBase_(filesystem::GetBaseFolder())
    {
        // The unique name keeps tests that run at the same time out of each other's files.
        host_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_mesh");
        // Only Data is made here. The Shader folder appears when a test writes to it, which is how
        // a test has a game without a development folder.
        std::filesystem::create_directories(host_ / "Data");
        std::string engine = host_.string();
        for (char& c : engine) {
            // The engine is given its base folder with backslashes, while host_ keeps the host's
            // own form for the file calls below.
            if (c == '/') {
                c = '\\';
            }
        }
        filesystem::SetBaseFolder(engine);
    }
    ~GameFolder()
    {
        // The base folder goes back before the files vanish, so it does not point at a deleted
        // folder.
        filesystem::SetBaseFolder(oldBase_);
        // The overload with an error code does not throw for a file that cannot be removed; an
        // exception leaving a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(host_, ignored);
    }
    // A copy would delete the same folder a second time and put the base folder back twice.
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    void Write(const std::string& relative, const std::string& bytes) const
    {
        const std::filesystem::path path = host_ / relative;
        // Makes missing parent folders, so a test can name a path such as
        // Shader/Renderer/shader_ps.fx straight away.
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps line ends and zero bytes as given, which byte-for-byte comparisons and
        // archives need. An existing file is replaced whole, so a test can break a file and mend
        // it again.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const
    {
        Write(relative, std::string(bytes.begin(), bytes.end()));
    }
    // Our GLSL as the development folder holds it, each file with `marker` as a comment in front.
    void WriteShaderFolder(const std::string& marker = "") const
    {
        for (const auto& [name, text] : graphengined3d11::BuiltInMeshShaderFiles()) {
            std::string relative = "Shader/" + name;
            // Built-in names separate folder and file with a backslash: Renderer\shader_vs.fx
            // becomes Shader/Renderer/shader_vs.fx. Only the first one is replaced, and each name
            // must contain one, or the index would lie outside the string.
            relative[relative.find('\\')] = '/';
            // Without a marker the file equals the built-in text exactly. The marker "x" puts the
            // line "// x" in front, which lets a test tell folder text from built-in text.
            Write(relative, (marker.empty() ? "" : "// " + marker + "\n") + text);
        }
    }
    // Removing a file that is not there does nothing.
    void Remove(const std::string& relative) const { std::filesystem::remove(host_ / relative); }
    // Where a file of the folder is on the host, as the engine's messages name it.
    std::string HostPath(const std::string& relative) const { return (host_ / relative).string(); }
    // The same file as HostPath, but built from the current base folder and with backslashes
    // throughout. While a nested GameFolder lives, the answer therefore lies in that one's folder.
    std::string EnginePath(const std::string& relative) const
    {
        std::string path = filesystem::MakeGamePath(relative);
        for (char& c : path) {
            if (c == '/') {
                c = '\\';
            }
        }
        return path;
    }

private:
    // Declared before host_ and filled in the initialiser list, so it is read before the
    // constructor body changes the base folder.
    std::string oldBase_;
    std::filesystem::path host_;
};

// Notices and debug lines written while it lives, as the engine wrote them (a notice nobody can click goes
// to the debug output framed).
class Notices {
public:
    Notices()
    {
        // The sink appends to this object's text_, so the object must stay where it is; copying is
        // ruled out below. Setting a sink replaces the one before, and the destructor clears it,
        // so only one Notices should live at a time.
        platform::SetDebuggerTextSink([this](std::string_view text) { text_.append(text); });
    }
    ~Notices() { platform::SetDebuggerTextSink(nullptr); }
    Notices(const Notices&) = delete;
    Notices& operator=(const Notices&) = delete;

    const std::string& Text() const { return text_; }
    static int CountOf(const std::string& text, const std::string& what)
    {
        int count = 0;
        // Goes on behind each match, so matches do not overlap: "aa" is found twice in "aaaa". The
        // text looked for must not be empty, as the search would then never move on.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
            ++count;
        }
        return count;
    }

private:
    std::string text_;
};

}  // namespace meshtest
