// Draw objects that record what the views ask of them, made by a factory
// whose failures the test switches on. Jobs build on the job thread, so the
// record is locked.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine3d/scene/draw_objects.h"
#include "engine3d/scene/instance.h"

namespace scenetest {

using namespace lumboengine;

// One record is shared by all objects a factory makes, and their destructors still write to it, so
// it has to outlive them. The failure switches are atomic because a test may flip them while a job
// reads them.
struct SDrawRecord {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::atomic<bool> failBuild{false};
    std::atomic<bool> failDevice{false};
    std::atomic<bool> failUpdate{false};
    SSphereVolume sphere{{1.0f, 2.0f, 3.0f}, 4.0f};
    // Number of recorded objects that exist now. A test can compare it with what the views should
    // still hold.
    std::atomic<int> alive{0};

    void Add(const std::string& call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    // Swapping under the lock hands over the calls so far and leaves the list empty, so the next
    // Take shows just what came after this one.
    std::vector<std::string> Take()
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
};

// Common base of the recording objects: it counts the object as alive, puts the kind in front of
// each call and answers the sphere from the record. Base is the interface the views see.
template <class Base>
class CRecorded : public Base {
public:
    CRecorded(SDrawRecord& record, std::string kind) : record_(record), kind_(std::move(kind))
    {
        ++record_.alive;
    }
    ~CRecorded() override
    {
        // The count drops before the line is added, so whoever reads "poly deleted" in the record
        // finds the object already taken off the count.
        --record_.alive;
        record_.Add(kind_ + " deleted");
    }
    bool HasBoundingSphere() const override { return true; }
    SSphereVolume GetBoundingSphere() const override { return record_.sphere; }

protected:
    // The call is recorded before its outcome is given, so failed attempts show up too. For kind
    // "poly", Note("build Room", true) adds "poly build Room" and returns false.
    bool Note(const std::string& call, bool fails)
    {
        record_.Add(kind_ + " " + call);
        return !fails;
    }
    // Belongs to the factory, not to this object.
    SDrawRecord& record_;
    const std::string kind_;
};

class CRecordingPolyObject : public CRecorded<IPolyObject> {
public:
    using CRecorded::CRecorded;
    bool Build(CResourceCacheEntry& polyData, CResourceManager&, CSurfaceSet*) override
    {
        // The source is stored before the outcome is known, so GetSource names the entry even
        // after a failed build. The pointer does not keep the entry alive.
        source_ = &polyData;
        return Note("build " + polyData.GetName(), record_.failBuild);
    }
    bool CreateD3DObjects(IGraphEngine*) override { return Note("device", record_.failDevice); }
    const CResourceCacheEntry* GetSource() const override { return source_; }
    // The setters add nothing to the record, which would otherwise fill up with per-frame calls.
    // The last value stays in the public fields for a test to look at.
    void SetFlags(const SDrawFlags& flags) override { this->flags = flags; }
    // Just the multiplying colour and the first alpha are kept; the adding colour and the last
    // value are dropped.
    void SetColours(const math3d::SVector4& multiply, const math3d::SVector4&, float alpha, float) override
    {
        colour = multiply;
        this->alpha = alpha;
    }
    void SetTransform(const math3d::SMatrix44& world, const math3d::SMatrix44&, int32_t,
                      float margin) override
    {
        // The parameter hides the field of the same name, so the "this->" is needed; without it
        // the parameter would be assigned to itself.
        this->world = world;
        this->margin = margin;
    }

    SDrawFlags flags;
    math3d::SVector4 colour;
    float alpha = 0.0f;
    math3d::SMatrix44 world{};
    float margin = 0.0f;

private:
    const CResourceCacheEntry* source_ = nullptr;
};

class CRecordingMotionObject : public CRecorded<IMotionObject> {
public:
    using CRecorded::CRecorded;
    bool Build(CResourceCacheEntry& polyData, bool switch6, bool switch0, CResourceManager&,
               CSurfaceSet*) override
    {
        source_ = &polyData;
        // Both switches are kept as passed, so GetSwitch6 and GetSwitch0 tell with which settings
        // the object was last built.
        switch6_ = switch6;
        switch0_ = switch0;
        return Note("build " + polyData.GetName(), record_.failBuild);
    }
    bool CreateD3DObjects(IGraphEngine*) override { return Note("device", record_.failDevice); }
    const CResourceCacheEntry* GetSource() const override { return source_; }
    bool GetSwitch6() const override { return switch6_; }
    bool GetSwitch0() const override { return switch0_; }
    void SetFlags(const SDrawFlags& flags) override { this->flags = flags; }
    void Animate(const IMotionSlot* motion, float, const math3d::SVector4& multiply,
                 const math3d::SVector4& add, float alpha, float) override
    {
        // Whether there was a motion is all that is remembered. The slot itself is not kept, so it
        // may go away after the call.
        animated = motion != nullptr;
        this->multiply = multiply;
        this->add = add;
        this->alpha = alpha;
    }
    bool Update(const std::vector<math3d::SMatrix44>&, const math3d::SMatrix44&, const math3d::SMatrix44&,
                int32_t, float, IGraphEngine*) override
    {
        // Leaves no line in the record; a test sees this step through its result alone.
        return !record_.failUpdate;
    }

    SDrawFlags flags;
    bool animated = false;
    math3d::SVector4 multiply;
    math3d::SVector4 add;
    float alpha = 0.0f;

private:
    const CResourceCacheEntry* source_ = nullptr;
    bool switch6_ = false;
    bool switch0_ = false;
};

class CRecordingBillboard : public CRecorded<IBillboard> {
public:
    using CRecorded::CRecorded;
    void Reset() override {}
    bool Load(const std::string& name, uint32_t frames, CTextureManager&) override
    {
        // For a sign of two frames the line reads "billboard load Sign 2".
        return Note("load " + name + " " + std::to_string(frames), record_.failBuild);
    }
    // Textures fail with the same switch as the device objects of the other kinds, while the
    // vertex buffer below cannot be made to fail.
    bool CreateTextures(IGraphEngine*) override { return Note("textures", record_.failDevice); }
    bool CreateVertexBuffer(IGraphEngine*) override { return Note("buffer", false); }
    bool Update(const math3d::SVector3&, const math3d::SVector3&) override { return Note("update", false); }
};

class CRecordingParticleView : public CRecorded<IParticleView> {
public:
    // Name and change count are copied when the view is made. If the test then changes the
    // factory's values, this view keeps the old ones and so differs from the effect, as an
    // outdated view would.
    CRecordingParticleView(SDrawRecord& record, const std::string& name, uint32_t changes)
        : CRecorded(record, "particles"), name_(name), changes_(changes)
    {
    }
    bool Create(CParticleEffect&, CTextureManager&, CResourceManager&, CSurfaceSet*) override
    {
        return Note("create " + name_, record_.failBuild);
    }
    bool CreateEmitterObjects(IGraphEngine*) override { return Note("device", record_.failDevice); }
    // Shares its switch with Update, so failUpdate stops a particle view at the camera step
    // already.
    bool BuildCamera(CInstance&, CCamera*) override { return Note("camera", record_.failUpdate); }
    bool Advance(float frame, CInstance&) override
    {
        // The frame is cut to a whole number to keep the text short: 12.7 is recorded as "advance
        // 12".
        return Note("advance " + std::to_string(static_cast<int>(frame)), false);
    }
    bool Update(CInstance&, const CCameraRecord*, const math3d::SVector3&, const math3d::SVector3&,
                const math3d::SMatrix44&, int32_t, IGraphEngine*) override
    {
        return Note("update", record_.failUpdate);
    }
    const std::string& GetEffectName() const override { return name_; }
    uint32_t GetChangeCount() const override { return changes_; }

private:
    std::string name_;
    uint32_t changes_;
};

class CRecordingLineList : public CRecorded<ILineListView> {
public:
    using CRecorded::CRecorded;
    bool SetLines(const std::vector<SLineVertexPair>& lines, const math3d::SVector4&, bool flagA, bool flagB,
                  IGraphEngine*) override
    {
        return Note(
            "lines " + std::to_string(lines.size()) + " " + std::to_string(flagA) + std::to_string(flagB),
            false);
    }
};

class CRecordingShadowSphere : public CRecorded<IShadowSphere> {
public:
    using CRecorded::CRecorded;
    bool CreateD3DObjects(IGraphEngine*) override { return Note("device", false); }
    bool SetVolume(const SSphereVolume& sphere) override
    {
        // Kept without a line in the record; a test compares the field with the sphere it expects.
        volume = sphere;
        return true;
    }
    SSphereVolume volume;
};

// The effect stands for itself: its name and change count are what the test set.
class CRecordingDrawFactory : public IDrawObjectFactory {
public:
    // Each Make call returns a new object that the caller owns and that writes to this factory's
    // record, so the factory must outlive what it has made.
    std::unique_ptr<IPolyObject> MakePolyObject() override
    {
        return std::make_unique<CRecordingPolyObject>(record, "poly");
    }
    std::unique_ptr<IMotionObject> MakeMotionObject() override
    {
        return std::make_unique<CRecordingMotionObject>(record, "motion");
    }
    std::unique_ptr<IBillboard> MakeBillboard() override
    {
        return std::make_unique<CRecordingBillboard>(record, "billboard");
    }
    std::unique_ptr<IParticleView> MakeParticleView() override
    {
        return std::make_unique<CRecordingParticleView>(record, effectName, effectChanges);
    }
    std::unique_ptr<ILineListView> MakeLineListView() override
    {
        return std::make_unique<CRecordingLineList>(record, "lines");
    }
    std::unique_ptr<IShadowSphere> MakeShadowSphere() override
    {
        return std::make_unique<CRecordingShadowSphere>(record, "sphere");
    }
    // Answers from the same fields that MakeParticleView copies from, so a new view matches its
    // effect until the test changes one of them. The effect itself is never looked into.
    const std::string& GetEffectName(const CParticleEffect&) override { return effectName; }
    uint32_t GetEffectChangeCount(const CParticleEffect&) override { return effectChanges; }

    SDrawRecord record;
    std::string effectName = "Fire";
    // Raising this after a view was made is how a test makes the effect look changed.
    std::atomic<uint32_t> effectChanges{0};
};

}  // namespace scenetest
