/*
 * Turns particles into textured quads and draws a whole list of them from one vertex buffer.
 * LoadPictures and CreateTextures prepare a billboard; each Update places its corners, picks the
 * picture for its age and adds it to the quad list. The list is then sorted, its buffer prepared
 * and filled, and drawn, in that order, because Draw finds a quad's vertices by its place in the
 * list. Neighbours that look alike are drawn in one call. Billboards given the same texture set
 * share the textures made for the same pictures.
 */
#include "engine3d/effects/particle_billboard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/effects/particle_effect.h"
#include "engine3d/effects/particle_services.h"
#include "engine3d/effects/vector_ops.h"
#include "engine3d/models/const_mesh_list.h"
#include "graphics/draw_param.h"
#include "graphics/render_param.h"

namespace lumboengine {

using namespace sjis::literals;
using math3d::SVector3;

namespace {

constexpr const char* kPictureExtensions[] = {".bmp", ".tga", ".png"};

GameTexturePtr FindPicture(const std::string& folder, const std::string& name, IParticleResources& resources)
{
    // The first extension found wins, so a .bmp hides a .png of the same name.
    for (const char* extension : kPictureExtensions) {
        if (GameTexturePtr picture = resources.FindPicture(folder + name + extension)) {
            return picture;
        }
    }
    return nullptr;
}

bool PictureHasAlpha(const GameTexturePtr& picture)
{
    if (!picture) {
        return false;
    }
    // A picture without a surface counts as having no alpha.
    const auto surface = picture->GetDrawSurface();
    return surface && surface->HasAlpha();
}

uint8_t AlphaByte(float alpha)
{
    const float scaled = alpha * 255.0f;
    // Written as a negated comparison so that NaN gives 0 as well as negative values; converting
    // either to a byte directly would be undefined or wrong. Fractions are cut off: 0.5 gives
    // 127.5 and so 127.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// Numbers before NaN, NaNs equal among themselves: a total order.
bool Before(float a, float b)
{
    if (std::isnan(a)) {
        return false;
    }
    return std::isnan(b) || a < b;
}

bool ColourBefore(const math3d::SVector4& a, const math3d::SVector4& b)
{
    const float left[4] = {a.x, a.y, a.z, a.w};
    const float right[4] = {b.x, b.y, b.z, b.w};
    // Compares component by component, and the first difference decides. Equal colours return
    // false both ways round, as a sort's comparison requires.
    for (int i = 0; i < 4; ++i) {
        if (Before(left[i], right[i])) {
            return true;
        }
        if (Before(right[i], left[i])) {
            return false;
        }
    }
    return false;
}

bool SameGroup(const CParticleBillboard& a, const CParticleBillboard& b)
{
    return a.GetPictureIdentity() == b.GetPictureIdentity() && a.GetBlendType() == b.GetBlendType() &&
           a.GetAddColour() == b.GetAddColour();
}

}  // namespace

int PictureIndexForAge(float age, int pictures)
{
    // -1 tells the caller that there is no picture at all. Otherwise the pictures repeat: with
    // three of them, age 7 shows number 1, and a negative age shows number 0.
    if (pictures <= 0) {
        return -1;
    }
    // Clamped as a float before the conversion: a huge or NaN age must not become an undefined int.
    return std::max(FrameToInt(age), 0) % pictures;
}

uint32_t ParticleVertexColour(const math3d::SVector4& colour, float alpha, bool pictureHasAlpha)
{
    const uint32_t a = AlphaByte(alpha);
    const uint32_t packed = math3d::ColorToARGB({colour.x, colour.y, colour.z, 1.0f});
    // The colour's own w is not used; the alpha byte comes from the separate alpha argument alone.
    const uint32_t rgb = packed & 0x00ffffffu;
    // A picture with alpha fades through the alpha byte only. Without one, the cases below scale
    // the colour by the alpha too.
    if (pictureHasAlpha) {
        return a << 24 | rgb;
    }
    // White is handled apart because the division by 256 loses a step: alpha 128 gives 128 here,
    // but 255 x 128 / 256 would give 127.
    if (rgb == 0x00ffffffu) {
        return a << 24 | a << 16 | a << 8 | a;
    }
    // Full alpha must leave the colour alone; the scaling below would turn 255 into 254.
    if (a == 255) {
        return 0xff000000u | rgb;
    }
    // For example, a red of 200 at alpha 128 becomes 200 x 128 / 256 = 100.
    const uint32_t r = ((rgb >> 16) & 0xff) * a / 256;
    const uint32_t g = ((rgb >> 8) & 0xff) * a / 256;
    const uint32_t b = (rgb & 0xff) * a / 256;
    return a << 24 | r << 16 | g << 8 | b;
}

bool ParticleBlendMode(int blendType, bool textureHasAlpha, int& mode, bool& constant)
{
    constant = false;
    // Only type 0 depends on the texture's alpha. Types 3 and 4 use the same mode and differ in
    // the constant flag. For an unknown type, mode is left as the caller had it, so it must not be
    // used after false.
    switch (blendType) {
        case 0:
            mode = textureHasAlpha ? 1 : 0;
            return true;
        case 1:
            mode = 3;
            return true;
        case 2:
            mode = 5;
            return true;
        case 3:
            mode = 4;
            return true;
        case 4:
            mode = 4;
            constant = true;
            return true;
        default:
            return false;
    }
}

bool CParticleBillboard::LoadPictures(const CParticleEffect& effect, int emitter,
                                      IParticleResources& resources,
                                      std::shared_ptr<CParticleTextureSet> shared)
{
    // Has to come before the shared set is stored, since it also drops the set held so far.
    Clear();
    textureSet_ = std::move(shared);
    const CParticleEmitter* source = effect.GetEmitter(emitter);
    if (source == nullptr) {
        return false;
    }
    blendType_ = source->blendType;
    const std::string& name = source->texture;
    // An emitter without a texture name is valid: it loads no pictures, and Update then adds
    // nothing to the list.
    if (name.empty()) {
        return true;
    }
    const std::string folder = common::AddSeparator(effect.GetName());
    if (GameTexturePtr first = FindPicture(folder, name, resources)) {
        pictures_.push_back(std::move(first));
    } else {
        // A missing base picture is reported, but loading goes on with the numbered ones and still
        // returns true.
        resources.ReportError(
            common::Format("パーティクルビルボードテクスチャ\n【 %s/%s 】\nの読み込みに失敗しました"_sj,
                           effect.GetName().c_str(), name.c_str()));
    }
    // For a name Fire this looks for Fire_01, Fire_02 and so on, and stops at the first gap:
    // without Fire_02, Fire_03 is not found.
    for (int n = 1;; ++n) {
        GameTexturePtr next = FindPicture(folder, common::Format("%s_%02d", name.c_str(), n), resources);
        if (!next) {
            break;
        }
        pictures_.push_back(std::move(next));
    }
    // Whether each picture has alpha, asked once: the vertex colour needs it every frame.
    for (const GameTexturePtr& picture : pictures_) {
        // Kept index for index with pictures_, because Update reads both with the same index.
        pictureAlpha_.push_back(PictureHasAlpha(picture) ? 1 : 0);
    }
    return true;
}

common::CInterfacePtr<ITexture> CreatePictureTexture(const GameTexturePtr& picture, IGraphEngine* engine)
{
    const CGameTexture::SurfacePtr surface = picture ? picture->GetDrawSurface() : CGameTexture::SurfacePtr();
    // A missing surface or engine fails without a report; only a texture that could not be made is
    // reported, with its size.
    if (!surface || engine == nullptr) {
        return {};
    }
    common::CInterfacePtr<ITexture> texture(engine->CreateTexture());
    if (!texture || !texture->CreateFromSurface(surface.Get(), true)) {
        ReportEngineError(common::Format(
            "テクスチャの生成に失敗しました\nピクセルサイズ = (%d x %d)\nビデオカードメモリが足りないか、"_sj
            "ビデオカードがこのサイズのテクスチャに\n対応していない可能性があります"_sj,
            surface->GetWidth(), surface->GetHeight()));
        return {};
    }
    return texture;
}

bool CreatePictureTextures(const TextureSet& pictures, std::vector<common::CInterfacePtr<ITexture>>& textures,
                           IGraphEngine* engine)
{
    textures.clear();
    for (const GameTexturePtr& picture : pictures) {
        common::CInterfacePtr<ITexture> texture = CreatePictureTexture(picture, engine);
        if (!texture) {
            // All or nothing: after a failure no partial list is left, and after success texture i
            // belongs to picture i.
            textures.clear();
            return false;
        }
        textures.push_back(std::move(texture));
    }
    return true;
}

bool CParticleTextureSet::Get(const TextureSet& pictures,
                              std::vector<common::CInterfacePtr<ITexture>>& textures, IGraphEngine* engine)
{
    textures.clear();
    for (const GameTexturePtr& picture : pictures) {
        // Looked up by the picture's address, so a picture used by several billboards gets one
        // texture.
        auto found = made_.find(picture.get());
        if (found == made_.end()) {
            common::CInterfacePtr<ITexture> texture = CreatePictureTexture(picture, engine);
            if (!texture) {
                // Only the caller's list is emptied. Textures already made stay in the set, and a
                // later attempt takes them from there.
                textures.clear();
                return false;
            }
            found = made_.emplace(picture.get(), SMade{picture, std::move(texture)}).first;
        }
        textures.push_back(found->second.texture);
    }
    return true;
}

bool CParticleBillboard::CreateTextures(IGraphEngine* engine)
{
    // Since the set fills the list completely or leaves it empty, equal sizes mean that the work
    // is done, or that there are no pictures.
    if (textures_.size() == pictures_.size()) {
        return true;
    }
    // Without a set passed to LoadPictures, the billboard makes one of its own and shares with
    // nobody.
    if (!textureSet_) {
        textureSet_ = std::make_shared<CParticleTextureSet>();
    }
    return textureSet_->Get(pictures_, textures_, engine);
}

void CParticleBillboard::Clear()
{
    pictures_.clear();
    pictureAlpha_.clear();
    textures_.clear();
    textureSet_.reset();
    currentPicture_ = -1;
}

ITexture* CParticleBillboard::GetCurrentTexture() const
{
    // Null while no picture is chosen or the textures are not made yet; Draw skips such quads.
    if (currentPicture_ < 0 || currentPicture_ >= static_cast<int>(textures_.size())) {
        return nullptr;
    }
    return textures_[currentPicture_].Get();
}

const void* CParticleBillboard::GetPictureIdentity() const
{
    if (currentPicture_ < 0 || currentPicture_ >= static_cast<int>(pictures_.size())) {
        return nullptr;
    }
    // Identity goes by picture rather than texture, so quads can be grouped before any texture
    // exists, and quads of different billboards count as alike when they show the same picture.
    return pictures_[currentPicture_].get();
}

void CParticleBillboard::Update(const SParticleQuadSetup& setup, CParticleQuadList& list, float age)
{
    addColour_ = setup.addColour;
    softFogEdge_ = setup.softFogEdge;
    depth_ = setup.depth;
    currentPicture_ = PictureIndexForAge(age, static_cast<int>(pictures_.size()));
    // Nothing to show: the billboard stays out of the list, and its colour and corners keep their
    // earlier values.
    if (currentPicture_ < 0) {
        return;
    }
    colour_ = ParticleVertexColour(setup.colour, setup.alpha, pictureAlpha_[currentPicture_] != 0);
    normal_ = setup.normal;
    // A square of side 2 around the origin, in the order top left, top right, bottom left, bottom
    // right. WriteVertices and DrawOutline depend on this order.
    static const SVector3 kCorners[4] = {
        {-1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}};
    for (int k = 0; k < 4; ++k) {
        corners_[k] = vec::Point(kCorners[k], setup.transform);
    }
    // Added last because Add copies the depth, picture, blend type and add colour at once; later
    // changes to them would not reach the sort.
    list.Add(this);
}

void CParticleBillboard::WriteVertices(uint8_t* out) const
{
    SParticleVertex vertex{};
    vertex.normal[0] = normal_.x;
    vertex.normal[1] = normal_.y;
    vertex.normal[2] = normal_.z;
    vertex.colour1 = colour_;
    vertex.colour2 = 0xffffffffu;
    std::memset(vertex.blendIndices, 0xff, sizeof vertex.blendIndices);
    // Two triangles, 0 1 2 and 1 3 2, which share the diagonal between corners 1 and 2 and wind
    // the same way round.
    static const int kOrder[kQuadVertices] = {0, 1, 2, 1, 3, 2};
    static const float kUV[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    for (int v = 0; v < kQuadVertices; ++v) {
        const int corner = kOrder[v];
        vertex.x = corners_[corner].x;
        vertex.y = corners_[corner].y;
        vertex.z = corners_[corner].z;
        vertex.u = kUV[corner][0];
        vertex.v = kUV[corner][1];
        // The output is a plain byte pointer, so each vertex is built locally and copied; the
        // caller must provide room for kQuadVertices of them.
        std::memcpy(out + v * sizeof vertex, &vertex, sizeof vertex);
    }
}

const SParticleVertex* CParticleBillboard::GetVertices() const
{
    // The array is made on the first call and rewritten on each one. It belongs to the billboard,
    // so a pointer kept by the caller sees the new values after the next call.
    if (!vertices_) {
        vertices_ = std::make_unique<SParticleVertex[]>(kQuadVertices);
    }
    WriteVertices(reinterpret_cast<uint8_t*>(vertices_.get()));
    return vertices_.get();
}

void CParticleBillboard::DrawOutline(std::vector<SDebugLine>& lines, const SVector3& point,
                                     bool highlighted) const
{
    const uint32_t colour = highlighted ? math3d::ColorToARGB({0.4f, 0.4f, 1.0f, 1.0f}) : 0xffffffffu;
    const auto line = [&](const SVector3& a, const SVector3& b) { lines.push_back({a, colour, b, colour}); };
    // The corners are stored row by row, so going round the edge takes the order 0, 1, 3, 2.
    line(corners_[0], corners_[1]);
    line(corners_[1], corners_[3]);
    line(corners_[3], corners_[2]);
    line(corners_[2], corners_[0]);
    // Arms along the two edge directions, an eighth of the diagonals long.
    const SVector3 across = vec::Scale(vec::Sub(corners_[3], corners_[0]), 0.125f * 0.5f);
    const SVector3 down = vec::Scale(vec::Sub(corners_[2], corners_[1]), 0.125f * 0.5f);
    // On the untransformed square, across is (0.125, -0.125) and down is (-0.125, -0.125). Their
    // difference is (0.25, 0) and their sum (0, -0.25), so one arm is level and the other upright,
    // each centred on the point.
    const SVector3 horizontal = vec::Add(across, vec::Negated(down));
    const SVector3 vertical = vec::Add(across, down);
    line(vec::Sub(point, vec::Scale(horizontal, 0.5f)), vec::Add(point, vec::Scale(horizontal, 0.5f)));
    line(vec::Sub(point, vec::Scale(vertical, 0.5f)), vec::Add(point, vec::Scale(vertical, 0.5f)));
}

void CParticleQuadList::Add(CParticleBillboard* billboard)
{
    // The order's keys are taken now, while the billboard is at hand; the scratch list keeps its room,
    // so a frame allocates nothing once the list has reached its size.
    order_.push_back({billboard, reinterpret_cast<uintptr_t>(billboard->GetPictureIdentity()),
                      billboard->GetDepth(), billboard->GetBlendType(), static_cast<uint32_t>(quads_.size()),
                      billboard->GetAddColour()});
    // Pushed after the order entry, which took the old size as its position; entry and quad
    // therefore get the same index.
    quads_.push_back(billboard);
}

void CParticleQuadList::Sort()
{
    // Stable through the list position as the last key.
    std::sort(order_.begin(), order_.end(), [](const SOrdered& a, const SOrdered& b) {
        // Depth comes first because blending depends on the drawing order. The keys after it only
        // decide between quads of equal depth.
        if (Farther(a.depth, b.depth)) {
            return true;
        }
        if (Farther(b.depth, a.depth)) {
            return false;
        }
        // The order of the addresses has no meaning; it only brings quads with the same picture
        // together, so that Draw can merge them.
        if (a.picture != b.picture) {
            return a.picture < b.picture;
        }
        if (a.blend != b.blend) {
            return a.blend < b.blend;
        }
        // A quick byte comparison that skips the slower one for identical colours. Differing bytes
        // can still compare as equal, such as 0 and -0, and then the position decides.
        if (std::memcmp(&a.addColour, &b.addColour, sizeof a.addColour) != 0) {
            if (ColourBefore(a.addColour, b.addColour)) {
                return true;
            }
            if (ColourBefore(b.addColour, a.addColour)) {
                return false;
            }
        }
        return a.position < b.position;
    });
    // Copies the new order back and renumbers the positions, so that sorting again keeps ties as
    // they are now.
    for (size_t i = 0; i < order_.size(); ++i) {
        quads_[i] = order_[i].quad;
        order_[i].position = static_cast<uint32_t>(i);
    }
}

bool CParticleQuadList::PrepareVertexBuffer(IGraphEngine* engine)
{
    // An empty list needs no buffer and must not fail for lack of an engine.
    if (quads_.empty()) {
        return true;
    }
    if (!buffer_) {
        if (engine == nullptr) {
            return false;
        }
        buffer_.Reset(engine->CreateVertexBuffer());
        if (!buffer_) {
            return false;
        }
    }
    // Counted in 64 bits, and refused when it does not fit the int that CreateDynamic takes.
    const int64_t needed = static_cast<int64_t>(quads_.size()) * kQuadVertices;
    if (needed > std::numeric_limits<int>::max()) {
        return false;
    }
    if (buffer_->IsCreated() && buffer_->GetVertexCount() >= needed) {
        return true;
    }
    // A growing effect would otherwise make a new buffer nearly every frame: it grows to at least twice
    // its size. Every frame writes the whole range it draws, so the buffer is written in place, without
    // a fresh mapping (and its cleared copy) per frame.
    const int64_t twice = buffer_->IsCreated() ? 2 * int64_t{buffer_->GetVertexCount()} : 0;
    // With room for 600 vertices and 110 quads needing 660, the new buffer gets 1200. The limit
    // keeps the doubled size within an int.
    const int64_t size = std::min<int64_t>(std::max(needed, twice), std::numeric_limits<int>::max());
    return buffer_->CreateDynamic(static_cast<int>(size), kMeshVertexElements, kMeshVertexElementCount,
                                  kVertexBufferWrittenInPlace);
}

bool CParticleQuadList::FillVertexBuffer()
{
    if (quads_.empty()) {
        return true;
    }
    if (!buffer_) {
        return false;
    }
    auto* out = static_cast<uint8_t*>(buffer_->Lock());
    if (out == nullptr) {
        return false;
    }
    // Written in list order: quad i takes vertices 6i to 6i + 5, and Draw counts on that. Sorting
    // after this step would pair quads with the wrong vertices.
    for (const CParticleBillboard* quad : quads_) {
        quad->WriteVertices(out);
        out += sizeof(SParticleVertex) * kQuadVertices;
    }
    return buffer_->Unlock();
}

bool CParticleQuadList::Draw(CRenderParam& render, IGraphEngine* engine)
{
    // Nothing to draw, or a buffer not yet filled, is not a failure.
    if (quads_.empty() || !buffer_ || !buffer_->IsCreated() || !buffer_->IsWritten() || engine == nullptr) {
        return true;
    }
    // Particles are hidden by what is already in the depth buffer but do not write to it, so they
    // do not cut one another off.
    engine->SetDepthTest(true);
    engine->SetDepthWrite(false);
    engine->SetRasterizerMode(0);
    if (!buffer_->Bind()) {
        return false;
    }
    const size_t count = quads_.size();
    for (size_t start = 0; start < count;) {
        size_t end = start + 1;
        // Only neighbours are joined, never quads further apart, so the sorted order from Sort is
        // kept on screen.
        while (end < count && SameGroup(*quads_[start], *quads_[end])) {
            ++end;
        }
        const CParticleBillboard& first = *quads_[start];
        ITexture* texture = first.GetCurrentTexture();
        // A group without a texture is passed over, and the groups after it are still drawn.
        if (texture != nullptr) {
            int mode = 0;
            bool constant = false;
            if (!ParticleBlendMode(first.GetBlendType(), texture->HasAlpha(), mode, constant)) {
                return false;
            }
            CDrawParam draw;
            draw.SetLighting(false);
            draw.SetTexture(texture);
            draw.SetTextureClamp(1);
            const math3d::SVector4& add = first.GetAddColour();
            draw.SetAddColour(add.x, add.y, add.z, add.w);
            draw.SetSoftFogEdge(first.GetSoftFogEdge() ? 1 : 0);
            draw.SetConstantFlag(constant ? 1 : 0);
            engine->SetBlendMode(mode);
            // The first number is a vertex index and the second a count of triangles, two to a
            // quad: quads 2 to 4 start at vertex 12 and make 6 triangles.
            const bool drawn =
                render.DrawMesh(draw) && buffer_->DrawTriangles(static_cast<int>(start * kQuadVertices),
                                                                static_cast<int>((end - start) * 2));
            if (!drawn) {
                return false;
            }
        }
        start = end;
    }
    engine->SetRasterizerMode(2);
    return true;
}

void CParticleQuadList::Release()
{
    quads_.clear();
    buffer_.Reset();
}

}  // namespace lumboengine
