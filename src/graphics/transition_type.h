// The common ground of the screen transition effects: vertex sets, the two vertex writers, drawing a
// captured screen through a vertex set, and the table from type numbers to effects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/interface_ptr.h"
#include "graphics/graph_engine_interface.h"

namespace viewtrans {

// x, y in pixels from the top-left corner, z, w, colour 0xAARRGGBB, u, v: 28 bytes.
struct STransformedVertex {
    float x, y, z, w;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(STransformedVertex) == 28);

// The mesh declaration's 88 bytes.
struct SMeshVertex {
    float x, y, z;
    float normal[3];
    float tangent[3];
    uint32_t colour1, colour2;
    float u, v;
    float u2, v2;
    float u3, v3;
    uint8_t blendIndices[4];
    float blendWeights[4];
};
static_assert(sizeof(SMeshVertex) == 88);

// A dynamic vertex buffer and the vertices written into it. The vertices are kept here too, so a frame
// writes them once and uploads them in one lock.
class CTransitionVertices {
public:
    bool Make(IGraphEngine* engine, int count, bool mesh);
    void Release();
    bool Upload();

    int Count() const { return count_; }
    int Triangles() const { return count_ / 3; }
    int StripTriangles() const { return count_ > 2 ? count_ - 2 : 0; }
    int Half() const { return count_ / 2; }
    IVertexBuffer* Buffer() const { return buffer_.Get(); }
    // Null unless the set holds vertices of that kind.
    STransformedVertex* Transformed();
    SMeshVertex* Mesh();
    const std::vector<uint8_t>& Bytes() const { return data_; }

private:
    common::CInterfacePtr<IVertexBuffer> buffer_;
    int count_ = 0;
    bool mesh_ = false;
    std::vector<uint8_t> data_;
};

// Four vertices drawn as a strip: (x, y), (x + width, y), (x, y + height), (x + width, y + height) with
// the whole texture.
void WriteQuadStrip(STransformedVertex* v, float x, float y, float width, float height, uint32_t colour);
// Six vertices drawn as a list: two triangles over the corners with the texture corners given.
void WriteQuadList(STransformedVertex* v, float x0, float y0, float x1, float y1, float s0, float t0,
                   float s1, float t1, uint32_t colour);
// White with the alpha given.
inline uint32_t WhiteWithAlpha(int alpha)
{
    return (static_cast<uint32_t>(alpha & 0xFF) << 24) | 0xFFFFFFu;
}
inline constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// Progress as the effects use it: within 0 to 1 (NaN counts as 0).
float EffectProgress(float progress);

class CDXTransitionType {
public:
    virtual ~CDXTransitionType() = default;
    virtual bool Init(IGraphEngine* engine, int width, int height) = 0;
    // Frees the vertex sets; true.
    virtual bool Release();
    // Draws both screens for the progress, which is first brought within 0 to 1.
    bool Draw(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen, float progress)
    {
        return DrawAt(engine, newScreen, oldScreen, EffectProgress(progress));
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    const CTransitionVertices& First() const { return first_; }
    const CTransitionVertices& Second() const { return second_; }

protected:
    virtual bool DrawAt(IGraphEngine* engine, IRenderTexture* newScreen, IRenderTexture* oldScreen,
                        float p) = 0;
    // Stores the size and makes both sets of transformed vertices (a count of 0 makes none).
    bool MakeSets(IGraphEngine* engine, int width, int height, int firstCount, int secondCount);
    // The second set as the full-screen quad, opaque.
    bool WriteFullScreenQuad(CTransitionVertices& set);
    // Filter 0 point or 1 linear; a strip draws its count - 2 triangles, a list its count / 3.
    static bool DrawTarget(IGraphEngine* engine, ITexture* target, CTransitionVertices& set, int filter,
                           bool vertexAlpha, bool strip);

    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
    CTransitionVertices first_;
    CTransitionVertices second_;
};

// The effect of a type number; null for a type that is refused.
std::unique_ptr<CDXTransitionType> MakeTransitionType(int type);

}  // namespace viewtrans
