// What the mesh benchmarks hand the graph engine: a shader description of pass 20 with every option off
// (a benchmark's own description overrides the options it turns on), bone matrices, an antialiasing option
// that is always off, and wall-clock seconds for GPU frames.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/math3d.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/mesh_param_interface.h"

namespace benchmesh {

// Holds no state, so one object can serve any number of draws. Unlike SBones it is left open to
// derivation: a derived description replaces single getters and inherits the values here for the
// others.
struct SPlainShader : IShaderParam {
    int GetPassNumber() override { return 20; }
    int GetMode() override { return 0; }
    bool IsShadowMap() override { return false; }
    bool IsShadeOff() override { return false; }
    bool IsDepthOfField() override { return false; }
    bool IsSSAO() override { return false; }
    bool IsBicubic() override { return false; }
    uint8_t GetShadowMode() override { return 0; }
    int GetBumpMode() override { return 0; }
    uint8_t GetFog() override { return 0; }
    uint8_t GetLightMap() override { return 0; }
    uint8_t GetZ() override { return 0; }
    uint8_t GetLighting() override { return 0; }
    uint8_t GetSoftFogEdge() override { return 0; }
    int GetTextureLapping() override { return 0; }
    uint8_t GetTexture() override { return 0; }
    int GetDebug() override { return 0; }
    uint8_t GetVertexOperation() override { return 0; }
    uint8_t GetEnvMapping() override { return 0; }
    uint8_t GetSpecularMode() override { return 0; }
    uint8_t GetSkyDome() override { return 0; }
    uint8_t GetZOffset() override { return 0; }
    uint8_t GetGrayscale() override { return 0; }
    uint8_t GetEdge() override { return 0; }
    uint8_t GetDrawInstancing() override { return 0; }
    uint8_t GetShadeOffG() override { return 0; }
    uint8_t GetShadeOffW() override { return 0; }
    int GetShadeOffNumber() override { return 0; }
};

// Owns the matrices it lends out. GetMatrix returns a pointer into the vector, so adding or
// removing matrices while a caller still holds one can leave that pointer dangling.
struct SBones final : IMatrixList {
    std::vector<math3d::SMatrix44> matrices;
    int GetCount() override { return static_cast<int>(matrices.size()); }
    // index has to lie from 0 to GetCount() - 1; there is no check here.
    const float* GetMatrix(int index) override { return matrices[static_cast<size_t>(index)].m; }
};

class Option final : public IDXOption {
public:
    bool Set(int, int) override { return false; }
    bool Get(int, int* value) override
    {
        *value = 0;
        // Success is reported for every option number, so the caller takes the 0 as that option's
        // value. value must not be null.
        return true;
    }
};

// Reads a clock that never steps back, so a start taken 250 ms ago gives about 0.25 and not a
// negative time. Time spent waiting counts too.
inline double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace benchmesh
