// Vertex and index buffers, viewports and constant buffers of the graph engine.
#include <cstring>
#include <limits>

#include "graphics/graph_engine.h"

namespace graphengined3d11 {

using platform::gpu::BufferKind;
using platform::gpu::Topology;

namespace {

// Buffers larger than this are refused before the device sees them: sizes come from callers' counts.
constexpr int64_t kMaxBufferBytes = 256ll * 1024 * 1024;

}  // namespace

// Release runs before the new engine is stored, so an earlier buffer is destroyed on the device of
// the engine that made it.
bool CConstantBuffer::Create(CGraphEngine* engine, int size)
{
    Release();
    engine_ = engine;
    if (engine_ == nullptr || engine_->Device() == nullptr || size < 1) {
        return false;
    }
    buffer_ = engine_->Device()->CreateBuffer(BufferKind::Constant, size, true, nullptr);
    if (buffer_ == 0) {
        return false;
    }
    // The shadow's length is the byte count Update compares and uploads, so data passed there must
    // be at least this long.
    shadow_.assign(static_cast<size_t>(size), 0);
    return true;
}

bool CConstantBuffer::BindVertex(int slot)
{
    if (buffer_ == 0) {
        return false;
    }
    engine_->BindVertexConstants(slot, buffer_);
    return true;
}

bool CConstantBuffer::BindPixel()
{
    if (buffer_ == 0) {
        return false;
    }
    engine_->BindPixelConstants(buffer_);
    return true;
}

bool CConstantBuffer::Update(const void* data)
{
    if (buffer_ == 0 || data == nullptr) {
        return false;
    }
    // Bytes equal to the shadow cost no upload, and the call still counts as a success.
    if (std::memcmp(shadow_.data(), data, shadow_.size()) == 0) {
        return true;
    }
    if (!engine_->Device()->UpdateBuffer(buffer_, data, static_cast<int>(shadow_.size()))) {
        return false;
    }
    // Copied only after the device took the data; otherwise a failed upload would look unchanged
    // on the next call and never be retried.
    std::memcpy(shadow_.data(), data, shadow_.size());
    return true;
}

void CConstantBuffer::Release()
{
    if (buffer_ != 0 && engine_ != nullptr && engine_->Device() != nullptr) {
        engine_->Device()->Destroy(buffer_);
    }
    // Zeroing the handle makes a second Release destroy nothing and makes the bind and update
    // calls return false.
    buffer_ = 0;
    shadow_.clear();
}

// ---- vertex buffers

CVertexBuffer::~CVertexBuffer()
{
    ReleaseDeviceObject();
}

// At a count of 1 the engine's vertex buffer store is told; at 0 the object deletes itself, so it
// must live on the heap and not be touched afterwards.
void CVertexBuffer::OnCountChanged(int32_t count)
{
    if (count == 1 && engine_ != nullptr) {
        engine_->VertexBuffers().MarkReleased(this);
    } else if (count == 0) {
        delete this;
    }
}

// Overwrites buffer_ without destroying what it held, so callers release first. The description is
// stored only once the device has made the buffer.
bool CVertexBuffer::Make(int vertexCount, const std::vector<int>& codes, bool dynamic, const void* data)
{
    const int stride = platform::gpu::DeclarationStride(codes);
    // Multiplied in 64 bits: 100 million vertices of 48 bytes are 4.8 billion, too many for an
    // int. The size limit then makes the later casts to int fit.
    const int64_t size = static_cast<int64_t>(vertexCount) * stride;
    if (engine_ == nullptr || engine_->Device() == nullptr || vertexCount < 1 || stride == 0 ||
        size > kMaxBufferBytes) {
        return false;
    }
    buffer_ = engine_->Device()->CreateBuffer(BufferKind::Vertex, static_cast<int>(size), dynamic, data);
    if (buffer_ == 0) {
        return false;
    }
    codes_ = codes;
    size_ = size;
    count_ = vertexCount;
    return true;
}

bool CVertexBuffer::CreateDynamic(int vertexCount, const int* codes, int codeCount, int flag)
{
    ReleaseDeviceObject();
    if (codes == nullptr || codeCount < 1 || codeCount > 16) {
        return false;
    }
    if (!Make(vertexCount, std::vector<int>(codes, codes + codeCount), true, nullptr)) {
        return false;
    }
    // Set after Make because the release at the top cleared it; a failed creation leaves it 0.
    flag_ = flag;
    return true;
}

// The data must hold vertexCount times the stride in bytes. It is read twice, once by the device
// and once for the copy Recreate uses.
bool CVertexBuffer::CreateImmutable(int vertexCount, const int* codes, int codeCount, const void* data)
{
    ReleaseDeviceObject();
    if (codes == nullptr || codeCount < 1 || codeCount > 16 || data == nullptr) {
        return false;
    }
    if (!Make(vertexCount, std::vector<int>(codes, codes + codeCount), false, data)) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    data_.assign(bytes, bytes + size_);
    written_ = true;
    flag_ = 0;
    return true;
}

// Drops only the device's buffer and keeps codes, count and data, which Recreate needs.
// ReleaseDeviceObject forgets those as well.
void CVertexBuffer::ReleaseDeviceObjects()
{
    if (buffer_ != 0 && engine_ != nullptr && engine_->Device() != nullptr) {
        engine_->Device()->Destroy(buffer_);
    }
    buffer_ = 0;
}

void CVertexBuffer::ReleaseDeviceObject()
{
    ReleaseDeviceObjects();
    codes_.clear();
    data_.clear();
    size_ = 0;
    count_ = 0;
    flag_ = 0;
    written_ = false;
}

// Expects ReleaseDeviceObjects to have run. If Make fails, the description stays, so another
// attempt is possible. A buffer never created has nothing to rebuild and reports success.
bool CVertexBuffer::Recreate()
{
    if (count_ < 1) {
        return true;
    }
    const std::vector<int> codes = codes_;
    // A buffer written in place keeps its staging copy in the data, which is written again anyway.
    const bool dynamic = data_.empty() || flag_ == kVertexBufferWrittenInPlace;
    // A dynamic buffer comes back without its contents, so it counts as unwritten until the next
    // Unlock.
    written_ = !dynamic;
    return Make(count_, codes, dynamic, dynamic ? nullptr : data_.data());
}

// Returns either the staging copy or the device's own mapping, depending on the flag; Unlock takes
// the matching way back. Null means there is nothing to write to.
void* CVertexBuffer::Lock()
{
    if (buffer_ == 0 || engine_ == nullptr || engine_->Device() == nullptr) {
        return nullptr;
    }
    if (flag_ == kVertexBufferWrittenInPlace) {
        // Kept from lock to lock: a mapping made afresh would allocate and clear the whole buffer twice
        // (the copy and the device's new storage) every frame. Whatever the caller leaves unwritten keeps
        // the previous contents, as a discarded mapping's contents are undefined too.
        data_.resize(static_cast<size_t>(size_));
        return data_.data();
    }
    return engine_->Device()->MapBuffer(buffer_);
}

bool CVertexBuffer::Unlock()
{
    if (buffer_ == 0 || engine_ == nullptr || engine_->Device() == nullptr) {
        return false;
    }
    if (flag_ == kVertexBufferWrittenInPlace) {
        // The size differs when no Lock has sized the staging copy, and then nothing is uploaded.
        if (data_.size() != static_cast<size_t>(size_) ||
            !engine_->Device()->UpdateBuffer(buffer_, data_.data(), static_cast<int>(size_))) {
            return false;
        }
    } else {
        engine_->Device()->UnmapBuffer(buffer_);
    }
    written_ = true;
    return true;
}

bool CVertexBuffer::Bind()
{
    if (buffer_ == 0 || count_ == 0 || engine_ == nullptr) {
        return false;
    }
    engine_->BindVertexBuffer(buffer_, GetStride());
    return true;
}

// Three outcomes: false when there is no buffer or device, true with drawNothing set for an empty
// buffer, and true without it when a draw can go ahead.
bool CVertexBuffer::ReadyToDraw(bool& drawNothing)
{
    drawNothing = false;
    if (buffer_ == 0) {
        return false;
    }
    if (count_ == 0) {
        drawNothing = true;
        return true;
    }
    return engine_ != nullptr && engine_->Device() != nullptr;
}

bool CVertexBuffer::DrawTriangles(int startVertex, int triangles)
{
    bool nothing = false;
    if (!ReadyToDraw(nothing) || nothing) {
        // The flag doubles as the result: an empty buffer returns true as a finished draw, one
        // that is not ready returns false.
        return nothing;
    }
    engine_->SetTopology(Topology::TriangleList);
    return engine_->Device()->Draw(3 * triangles, startVertex);
}

// The unnamed arguments are ignored and the base vertex is 0. No draw here binds buffers, so
// vertex and index buffers must be bound beforehand.
bool CVertexBuffer::DrawIndexedTriangles(int, int, int, int startIndex, int triangles)
{
    bool nothing = false;
    if (!ReadyToDraw(nothing) || nothing) {
        return nothing;
    }
    engine_->SetTopology(Topology::TriangleList);
    // Two triangles from index 12 read six indices, 12 to 17.
    return engine_->Device()->DrawIndexed(3 * triangles, startIndex, 0);
}

// Draws the whole buffer: 4 vertices make 2 triangles as a strip, while DrawLines makes 2 separate
// lines of them.
bool CVertexBuffer::DrawTriangleStrip()
{
    bool nothing = false;
    if (!ReadyToDraw(nothing) || nothing) {
        return nothing;
    }
    engine_->SetTopology(Topology::TriangleStrip);
    return engine_->Device()->Draw(count_, 0);
}

bool CVertexBuffer::DrawLines()
{
    bool nothing = false;
    if (!ReadyToDraw(nothing) || nothing) {
        return nothing;
    }
    engine_->SetTopology(Topology::LineList);
    return engine_->Device()->Draw(count_, 0);
}

bool CVertexBuffer::DrawIndexedInstanced(int, int, int, int startIndex, int triangles, int instances)
{
    bool nothing = false;
    if (!ReadyToDraw(nothing) || nothing) {
        return nothing;
    }
    engine_->SetTopology(Topology::TriangleList);
    // Goes through the engine rather than the device, and passes the instance count before the
    // start index.
    return engine_->DrawPreparedInstances(3 * triangles, instances, startIndex);
}

// ---- index buffers

CIndexBuffer::~CIndexBuffer()
{
    ReleaseDeviceObject();
}

void CIndexBuffer::OnCountChanged(int32_t count)
{
    if (count == 1 && engine_ != nullptr) {
        engine_->IndexBuffers().MarkReleased(this);
    } else if (count == 0) {
        delete this;
    }
}

bool CIndexBuffer::Make(int indexCount, bool bits32, bool dynamic, const void* data)
{
    // Six indices take 12 bytes at 16 bits and 24 at 32 bits.
    const int64_t size = static_cast<int64_t>(indexCount) * (bits32 ? 4 : 2);
    if (engine_ == nullptr || engine_->Device() == nullptr || indexCount < 1 || size > kMaxBufferBytes) {
        return false;
    }
    buffer_ = engine_->Device()->CreateBuffer(BufferKind::Index, static_cast<int>(size), dynamic, data);
    if (buffer_ == 0) {
        return false;
    }
    count_ = indexCount;
    bits32_ = bits32;
    return true;
}

bool CIndexBuffer::CreateDynamic(int indexCount, bool bits32)
{
    ReleaseDeviceObject();
    return Make(indexCount, bits32, true, nullptr);
}

bool CIndexBuffer::CreateImmutable(int indexCount, bool bits32, const void* data)
{
    ReleaseDeviceObject();
    // Null data is refused before Make, so no device buffer is created for it.
    if (data == nullptr || !Make(indexCount, bits32, false, data)) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    data_.assign(bytes, bytes + static_cast<size_t>(MemoryEstimate()));
    written_ = true;
    return true;
}

void CIndexBuffer::ReleaseDeviceObjects()
{
    if (buffer_ != 0 && engine_ != nullptr && engine_->Device() != nullptr) {
        engine_->Device()->Destroy(buffer_);
    }
    buffer_ = 0;
}

void CIndexBuffer::ReleaseDeviceObject()
{
    ReleaseDeviceObjects();
    data_.clear();
    count_ = 0;
    bits32_ = false;
    written_ = false;
}

bool CIndexBuffer::Recreate()
{
    if (count_ < 1) {
        return true;
    }
    // Only CreateImmutable fills the data, so an empty copy marks a dynamic buffer; there is no
    // written-in-place mode to tell apart here.
    const bool dynamic = data_.empty();
    written_ = !dynamic;
    return Make(count_, bits32_, dynamic, dynamic ? nullptr : data_.data());
}

// Always maps the device's buffer, so each successful Lock needs an Unlock before drawing.
void* CIndexBuffer::Lock()
{
    if (buffer_ == 0 || engine_ == nullptr || engine_->Device() == nullptr) {
        return nullptr;
    }
    return engine_->Device()->MapBuffer(buffer_);
}

bool CIndexBuffer::Unlock()
{
    if (buffer_ == 0 || engine_ == nullptr || engine_->Device() == nullptr) {
        return false;
    }
    engine_->Device()->UnmapBuffer(buffer_);
    written_ = true;
    return true;
}

bool CIndexBuffer::Bind()
{
    if (buffer_ == 0 || engine_ == nullptr) {
        return false;
    }
    engine_->BindIndexBuffer(buffer_, bits32_);
    return true;
}

// ---- viewports

CViewport::~CViewport()
{
    // An object destroyed while applied still puts the earlier viewport back.
    Restore();
}

void CViewport::OnCountChanged(int32_t count)
{
    if (count == 1 && engine_ != nullptr) {
        engine_->Viewports().MarkReleased(this);
    } else if (count == 0) {
        delete this;
    }
}

// Changes only the stored values; the device sees them at the next Apply.
void CViewport::Set(int x, int y, int width, int height, float minDepth, float maxDepth)
{
    viewport_ = {static_cast<float>(x),
                 static_cast<float>(y),
                 static_cast<float>(width),
                 static_cast<float>(height),
                 minDepth,
                 maxDepth};
}

bool CViewport::Apply()
{
    // A second Apply without a Restore is refused, since it would save this viewport as the
    // previous one and lose the real one.
    if (applied_ || engine_ == nullptr || engine_->Device() == nullptr) {
        return false;
    }
    previous_ = engine_->Device()->GetViewport();
    engine_->Device()->SetViewport(viewport_);
    applied_ = true;
    return true;
}

// Succeeds even when nothing was applied. Nested viewports must be restored in reverse order,
// because each puts back what it found at its own Apply.
bool CViewport::Restore()
{
    if (applied_) {
        if (engine_ != nullptr && engine_->Device() != nullptr) {
            engine_->Device()->SetViewport(previous_);
        }
        applied_ = false;
    }
    return true;
}

}  // namespace graphengined3d11
