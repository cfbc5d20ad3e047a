// The parts of one scene by number: buckets of 10000 consecutive numbers, the
// alpha clippers' users and the numbers of the layers' own parts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/id_manager.h"
#include "parts/core/alpha_clipper_manager.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CGUIComponent;
class CPartsRegistry;
class CPartsServices;
class IEventObserver;
class IMakeGUIComponent;

// Whether a part goes into a save; the full form keeps every part.
using PartsSaveFilter = std::function<bool(CGUIComponent&)>;

// Numbers of the layers' root and auxiliary parts.
inline constexpr int32_t kLayerNumberFirst = 1000010000;
inline constexpr int32_t kLayerNumberCount = 1000000;
inline constexpr int32_t kPartsPerBucket = 10000;

class CPartsList {
public:
    CPartsList(int32_t index, CPartsRegistry& registry);
    virtual ~CPartsList() = default;

    int32_t GetBase() const { return base_; }
    bool Holds(int32_t number) const { return number >= base_ && number - base_ < kPartsPerBucket; }
    std::shared_ptr<CGUIComponent> Find(int32_t number) const;
    // Borrowed: valid while the slot keeps the component.
    CGUIComponent* Peek(int32_t number) const
    {
        if (!Holds(number) || static_cast<size_t>(number - base_) >= slots_.size()) {
            return nullptr;
        }
        return slots_[static_cast<size_t>(number - base_)].get();
    }
    std::shared_ptr<CGUIComponent> GetOrCreate(int32_t number);
    // False when the number is outside the bucket or has no component.
    bool Remove(int32_t number);

private:
    friend class CPartsRegistry;
    int32_t base_;
    std::vector<std::shared_ptr<CGUIComponent>> slots_;
    CPartsRegistry& registry_;
};

class CPartsRegistry {
public:
    explicit CPartsRegistry(CPartsServices* services = nullptr);
    ~CPartsRegistry();
    CPartsRegistry(const CPartsRegistry&) = delete;
    CPartsRegistry& operator=(const CPartsRegistry&) = delete;

    CPartsList* GetOrCreatePartsList(int32_t number);
    CPartsList* FindPartsList(int32_t number) const;
    // Empty for numbers below 1.
    std::shared_ptr<CGUIComponent> GetOrCreateComponent(int32_t number);
    std::shared_ptr<CGUIComponent> FindComponent(int32_t number) const;
    // Borrowed, without a count: for walks that change no part, valid while
    // the registry keeps the component. The last bucket asked for is tried
    // here: the library's calls find their parts this way, one at a time.
    CGUIComponent* PeekComponent(int32_t number) const
    {
        if (number >= 1 && lastBucket_ != nullptr && lastIndex_ == number / kPartsPerBucket) {
            return lastBucket_->Peek(number);
        }
        return PeekInAnyBucket(number);
    }
    bool CreateComponent(int32_t number);
    bool HasSystemLock(int32_t number) const;
    // The part's children move under its layer root; false without a component.
    bool Remove(int32_t number);
    void RemoveNumbers(const std::vector<int32_t>& numbers);
    // Ordinary parts go before the layer roots, so none is moved under a root
    // that is already gone.
    void Clear();
    void CollectUsedNumbers(std::vector<int32_t>& out) const;
    void ForEachComponent(const std::function<void(CGUIComponent&)>& f) const;

    // Every number is listed; the filter decides which parts are written.
    bool Save(fileimage::CFileImageMaker& maker, const PartsSaveFilter& keep) const;
    // Replaces every part; false at the first block that does not read.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);

    // Every part made from now on reports its events to it (the scene's
    // message list).
    void SetObserver(IEventObserver* observer) { observer_ = observer; }
    IEventObserver* GetObserver() const { return observer_; }

    // While detached (during a load) new parts are adopted by no layer.
    void SetStack(IMakeGUIComponent* stack) { stack_ = stack; }
    IMakeGUIComponent* GetStack() const { return stack_; }

    // While one is held, a part removed from the registry is destroyed only
    // when the last goes: the frame's walks borrow the parts they visit
    // instead of counting each.
    class CWalk {
    public:
        explicit CWalk(CPartsRegistry& registry) : registry_(registry) { ++registry_.walks_; }
        CWalk(const CWalk&) = delete;
        CWalk& operator=(const CWalk&) = delete;
        ~CWalk();

    private:
        CPartsRegistry& registry_;
    };

    CPartsServices& Services() const { return *services_; }
    CAlphaClipperManager& AlphaClippers() { return alphaClippers_; }
    const CAlphaClipperManager& AlphaClippers() const { return alphaClippers_; }
    common::CIDManager& LayerNumbers() { return layerNumbers_; }
    int32_t GetBucketCount() const { return static_cast<int32_t>(buckets_.size()); }

private:
    friend class CPartsList;

    CGUIComponent* PeekInAnyBucket(int32_t number) const;

    CPartsServices* services_;
    IMakeGUIComponent* stack_ = nullptr;
    IEventObserver* observer_ = nullptr;
    CAlphaClipperManager alphaClippers_;
    // Ordered, so that walks and saves see the buckets by ascending number.
    std::map<int32_t, std::unique_ptr<CPartsList>> buckets_;
    int32_t lastIndex_ = -1;
    CPartsList* lastBucket_ = nullptr;
    common::CIDManager layerNumbers_{kLayerNumberFirst, kLayerNumberCount};
    int32_t walks_ = 0;
    std::vector<std::shared_ptr<CGUIComponent>> removedInWalk_;
};

}  // namespace partsengine
