// The numbered instances of a scene. An empty slot is a free number; the
// list's threaded flag is what new instances get.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/scene/instance.h"

namespace lumboengine {

class CInstanceList {
public:
    CInstanceList(IInstanceServices& services, thread::CWorkerQueueThread* jobs);
    ~CInstanceList();
    CInstanceList(const CInstanceList&) = delete;
    CInstanceList& operator=(const CInstanceList&) = delete;

    // The number of a new instance: the first empty slot, else a new one at the end.
    int32_t Add(ICollisionWorld* collision);
    std::shared_ptr<CInstance> MakeInstance(ICollisionWorld* collision);
    // Empty for a number out of range or an empty slot.
    std::shared_ptr<CInstance> Get(int32_t number) const;
    void SetThreaded(bool threaded);
    bool IsThreaded() const { return threaded_; }
    bool IsLoading() const;
    bool UpdateAll(int32_t elapsedMs, int32_t timeScale);

    void Save(fileimage::CFileImageMaker& maker) const;
    bool Restore(fileimage::CFileImageAnalyser& analyser, ICollisionWorld* collision,
                 CTextureManager& textures, CResourceManager& resources);

    // The library deletes an instance by resetting its slot.
    std::vector<std::shared_ptr<CInstance>>& Slots() { return slots_; }
    const std::vector<std::shared_ptr<CInstance>>& Slots() const { return slots_; }
    size_t GetSlotCount() const { return slots_.size(); }
    thread::CWorkerQueueThread* GetJobThread() const { return jobs_; }

private:
    IInstanceServices& services_;
    std::vector<std::shared_ptr<CInstance>> slots_;
    thread::CWorkerQueueThread* const jobs_;
    bool threaded_ = true;
};

}  // namespace lumboengine
