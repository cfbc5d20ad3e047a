/*
 * Keeps one shared texture per surface, made later than it is asked for. Get hands out an entry
 * that may not be ready, Update makes the missing textures, and BeginFrame drops entries nobody
 * else holds. Each method of the set takes the same lock.
 */
#include "engine3d/rendering/surface_texture.h"

namespace lumboengine {

CSurfaceTexture::CSurfaceTexture(ISurface* surface)
    : surface_(common::CInterfacePtr<ISurface>::Share(surface))
{
}

bool CSurfaceTexture::IsReady() const
{
    ITexture* texture = texture_.Get();
    return texture != nullptr && texture->IsCreated();
}

bool CSurfaceTexture::Make(IGraphEngine* engine)
{
    if (engine == nullptr) {
        return false;
    }
    // Built in a local first, so a failure leaves the entry unready and a later Update tries
    // again.
    common::CInterfacePtr<ITexture> texture(engine->CreateTexture());
    if (!texture || !texture->CreateFromSurface(surface_.Get(), true)) {
        return false;
    }
    texture_ = std::move(texture);
    return true;
}

std::shared_ptr<CSurfaceTexture> CSurfaceTextureSet::Get(ISurface* surface)
{
    if (surface == nullptr) {
        return nullptr;
    }
    thread::CCriticalLock lock(section_);
    // The lookup inserts a null entry for a new surface; it is filled under the same lock, so the
    // other methods never meet it.
    std::shared_ptr<CSurfaceTexture>& entry = entries_[surface];
    if (!entry) {
        entry = std::make_shared<CSurfaceTexture>(surface);
    }
    return entry;
}

void CSurfaceTextureSet::BeginFrame()
{
    thread::CCriticalLock lock(section_);
    // A count of 1 means only the map still holds the entry.
    std::erase_if(entries_, [](const auto& entry) { return entry.second.use_count() == 1; });
}

bool CSurfaceTextureSet::Update(IGraphEngine* engine, bool onePerFrame)
{
    thread::CCriticalLock lock(section_);
    for (auto& [surface, entry] : entries_) {
        if (entry->IsReady()) {
            continue;
        }
        if (!entry->Make(engine)) {
            return false;
        }
        // Ready entries were skipped above, so three waiting surfaces take three calls.
        if (onePerFrame) {
            break;
        }
    }
    return true;
}

bool CSurfaceTextureSet::AllReady()
{
    thread::CCriticalLock lock(section_);
    for (const auto& [surface, entry] : entries_) {
        if (!entry->IsReady()) {
            return false;
        }
    }
    return true;
}

void CSurfaceTextureSet::Clear()
{
    thread::CCriticalLock lock(section_);
    entries_.clear();
}

std::size_t CSurfaceTextureSet::GetCount()
{
    thread::CCriticalLock lock(section_);
    return entries_.size();
}

}  // namespace lumboengine
