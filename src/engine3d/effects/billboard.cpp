/*
 * Keeps one camera-facing quad and its frame pictures, and draws the frame chosen last. LoadFrames
 * finds the pictures, then CreateTextures and CreateVertexBuffer make what the graphics side
 * needs. For each frame the caller fills the public fields and calls SetFrame, SetDepthFrom and
 * BuildQuad, which writes the quad that Draw later binds. The frame index set by SetFrame picks
 * the texture for both drawing and batching.
 */
#include "engine3d/effects/billboard.h"

#include <cstring>

#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "engine3d/effects/particle_billboard.h"
#include "engine3d/effects/particle_services.h"
#include "engine3d/effects/vector_ops.h"
#include "engine3d/models/const_mesh_list.h"
#include "graphics/draw_param.h"
#include "graphics/render_param.h"

namespace lumboengine {

using math3d::SVector3;

namespace {

constexpr int kQuadCorners = 4;

}  // namespace

CBillboard::CBillboard() = default;

CBillboard::~CBillboard()
{
    Reset();
}

uintptr_t CBillboard::GetBatchKey(int level)
{
    // The key is the address of the current frame's texture, so billboards showing the same
    // texture share it. 0 stands for a level other than 1 or for a frame without a texture.
    if (level != 1 || currentFrame_ < 0 || currentFrame_ >= static_cast<int>(textures_.size())) {
        return 0;
    }
    return reinterpret_cast<uintptr_t>(textures_[currentFrame_].Get());
}

bool CBillboard::LoadFrames(const std::string& pictureName, int frames, IParticleResources& pictures)
{
    pictures_.clear();
    frameNames_.clear();
    name_ = pictureName;
    frameCount_ = std::max(frames, 0);
    const std::string stem = common::AddSeparator(pictureName) + common::GetFileName(pictureName);
    for (int i = 0; i < frameCount_; ++i) {
        const std::string name = i == 0 ? stem + ".png" : stem + common::Format("[%d].png", i);
        // Recorded before the lookup, so after a failure the last name in the list is the picture
        // that was missing.
        frameNames_.push_back(name);
        GameTexturePtr picture = pictures.FindPicture(name);
        if (!picture) {
            return false;
        }
        pictures_.push_back(std::move(picture));
    }
    return true;
}

bool CBillboard::CreateTextures(IGraphEngine* engine)
{
    return CreatePictureTextures(pictures_, textures_, engine);
}

bool CBillboard::CreateVertexBuffer(IGraphEngine* engine)
{
    if (!buffer_) {
        if (engine == nullptr) {
            return false;
        }
        buffer_.Reset(engine->CreateVertexBuffer());
        if (!buffer_) {
            return false;
        }
    }
    // A buffer that already holds the four corners is kept, so calling this again is cheap.
    if (buffer_->IsCreated() && buffer_->GetVertexCount() > 3) {
        ready_ = true;
        return true;
    }
    ready_ = buffer_->CreateDynamic(kQuadCorners, kMeshVertexElements, kMeshVertexElementCount, 0);
    return ready_;
}

void CBillboard::Reset()
{
    pictures_.clear();
    textures_.clear();
    frameNames_.clear();
    buffer_.Reset();
    currentFrame_ = -1;
    name_.clear();
    frameCount_ = 0;
    ready_ = false;
}

void CBillboard::SetFrame(float frame)
{
    currentFrame_ = FrameToInt(frame);
}

void CBillboard::SetDepthFrom(const math3d::SMatrix44& m)
{
    // The position is multiplied as a row vector with w = 1, so only the matrix's third and fourth
    // columns matter.
    const float z = position.x * m(0, 2) + position.y * m(1, 2) + position.z * m(2, 2) + m(3, 2);
    const float w = position.x * m(0, 3) + position.y * m(1, 3) + position.z * m(2, 3) + m(3, 3);
    // The divide is skipped for w = 0, where it is impossible, and for w = 1, where it changes
    // nothing. For example, z = 6 and w = 2 give a depth of 3.
    depth = w != 0.0f && w != 1.0f ? z / w : z;
}

bool CBillboard::BuildQuad(const SVector3& axisB, const SVector3& axisA)
{
    // Without a created buffer there is nothing to write, and that counts as success.
    if (!buffer_ || !buffer_->IsCreated()) {
        return true;
    }
    // The order of the factors sets which way the normal points; swapping the axes would flip it.
    const SVector3 normal = vec::Cross(axisB, axisA);
    auto* out = static_cast<SParticleVertex*>(buffer_->Lock());
    if (out == nullptr) {
        return false;
    }
    for (int k = 0; k < kQuadCorners; ++k) {
        const SCorner& corner = corners[k];
        // The corner's first offset runs along axis A and its second along axis B, although B is
        // the first parameter. With A = (1, 0, 0), B = (0, 1, 0) and offsets -1 and 1, the corner
        // lies at position + (-1, 1, 0).
        const SVector3 place =
            vec::Add(position, vec::Add(vec::Scale(axisA, corner.first), vec::Scale(axisB, corner.second)));
        SParticleVertex vertex{};
        vertex.x = place.x;
        vertex.y = place.y;
        vertex.z = place.z;
        vertex.normal[0] = normal.x;
        vertex.normal[1] = normal.y;
        vertex.normal[2] = normal.z;
        vertex.colour1 = 0xffffffffu;
        vertex.colour2 = 0xffffffffu;
        vertex.u = texCoords[k][0];
        vertex.v = texCoords[k][1];
        // Copies the bits as they are; an assignment could convert the number.
        std::memcpy(&vertex.u2, &corner.value, sizeof corner.value);
        out[k] = vertex;
    }
    return buffer_->Unlock();
}

bool CBillboard::Draw(int passType, CRenderParam& render, IGraphEngine* engine)
{
    if (passType != kPassTranslucent) {
        return true;
    }
    // Having no frame to show is not an error, but a frame inside the count whose picture or
    // texture was not loaded fails below.
    if (currentFrame_ < 0 || currentFrame_ >= frameCount_ || !buffer_ || !buffer_->IsCreated()) {
        return true;
    }
    if (currentFrame_ >= static_cast<int>(pictures_.size()) ||
        currentFrame_ >= static_cast<int>(textures_.size()) || engine == nullptr || !buffer_->Bind()) {
        return false;
    }
    ITexture* texture = textures_[currentFrame_].Get();
    const bool hasAlpha = texture->HasAlpha();
    // Each blend kind has a pair of modes, the higher one for a texture with alpha: 0 and 1 for
    // normal, 2 and 3 for additive.
    int mode = 0;
    switch (blendKind) {
        case 0:
            mode = hasAlpha ? 1 : 0;
            break;
        case 1:
            mode = hasAlpha ? 3 : 2;
            break;
        default:
            return false;
    }
    CDrawParam draw;
    draw.SetTexture(texture);
    draw.SetTextureClamp(1);
    draw.SetAlpha(alpha);
    draw.SetGrayscale(grayscale);
    draw.SetBillboard(true);
    engine->SetDepthTest(true);
    engine->SetDepthWrite(true);
    engine->SetBlendMode(mode);
    if (hasAlpha) {
        engine->SetAlphaReference(1, 1);
    }
    const bool drawn = render.DrawMesh(draw) && buffer_->DrawTriangleStrip();
    // Put back even when drawing failed, so the reference does not carry over to the next draw.
    if (hasAlpha) {
        engine->SetAlphaReference(0, 0);
    }
    return drawn;
}

}  // namespace lumboengine
