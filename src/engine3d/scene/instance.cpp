/*
 * Loads, places and animates one scene instance, whose kind decides whether its name means a
 * model, a billboard picture, light parameters or a particle effect. A load runs at once or as a
 * job on a worker queue; it raises an atomic flag first and lowers it when the content is
 * installed, and the per-frame methods consult the motion and effect flags before they touch what
 * such a job writes. Clearing waits for or cancels running jobs before it drops their data. Each
 * frame the play states advance, the skeleton is posed from the motion slots, and the world matrix
 * is composed from base matrix, scale, rotation and position. A motion needs a named instance
 * first, because its file and frame range are found through the model.
 */
#include "engine3d/scene/instance.h"

#include <cmath>
#include <utility>

#include "base/file.h"
#include "base/file_image.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/geometry3d.h"
#include "engine3d/core/light_param_list.h"
#include "engine3d/core/resource_manager.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/scene/scene_jobs.h"

namespace lumboengine {

namespace {

// Passed as the deleter of the lists that EnsureLightParams allocates with new, so they are
// released by the matching delete.
void DeleteLightParamList(CLightParamList* list)
{
    delete list;
}

}  // namespace

// Decides in Load and MakeLoadJob whether the name is loaded as poly data; the other kinds go
// through the switch that follows there.
bool IsModelKind(uint32_t kind)
{
    return kind == kKindStaticModel || kind == kKindSkinnedModel || kind == kKindSeparateStaticModel ||
           kind == kKindSeparateSkinnedModel;
}

math3d::SMatrix44 MakeScalingMatrix(float sx, float sy, float sz)
{
    math3d::SMatrix44 matrix{};
    matrix.m[0] = sx;
    matrix.m[5] = sy;
    matrix.m[10] = sz;
    matrix.m[15] = 1.0f;
    return matrix;
}

// Builds the product directly from the only elements that matter, so it holds just for a pure
// scaling and a pure translation; rotation or shear in either is ignored. The scaling applies
// first: with scale 2 and offset 3, a coordinate of 1 becomes 1 * 2 + 3 = 5.
math3d::SMatrix44 MultiplyScalingTranslation(const math3d::SMatrix44& scaling,
                                             const math3d::SMatrix44& translation)
{
    math3d::SMatrix44 matrix{};
    matrix.m[0] = scaling.m[0];
    matrix.m[5] = scaling.m[5];
    matrix.m[10] = scaling.m[10];
    matrix.m[12] = translation.m[12];
    matrix.m[13] = translation.m[13];
    matrix.m[14] = translation.m[14];
    matrix.m[15] = 1.0f;
    return matrix;
}

// With threaded false every load runs inside the calling method. The skeleton is made here once
// and later used without a null check, so the services must supply one.
CInstance::CInstance(CInstanceList* owner, ICollisionWorld* collision, IInstanceServices& services,
                     thread::CWorkerQueueThread* jobs, bool threaded)
    : owner_(owner),
      collision_(collision),
      services_(services),
      jobs_(jobs),
      threaded_(threaded),
      skeleton_(services.MakeSkeleton())
{
}

CInstance::~CInstance()
{
    // Light, effect and motion jobs capture this, so they have to be waited for before the members
    // are destroyed.
    Clear();
    // The collision rebuild a clear may have queued reads no part of this instance.
}

// Answers null both for empty poly data and when the services have no model for them. Callers keep
// their own PolyDataPtr while they use the result, so the poly data stay held meanwhile.
const IInstanceModel* CInstance::GetModel(const PolyDataPtr& polyData) const
{
    return polyData ? services_.GetModel(polyData.Get()) : nullptr;
}

// Also stays true after a failed model, light or effect load, since those leave their flag raised
// until the next clear. A failed motion load lowers its flag.
bool CInstance::IsLoading() const
{
    return polyLoading_.load() || motionLoading_.load() || nextMotionLoading_.load() ||
           lightLoading_.load() || particleLoading_.load();
}

void CInstance::PushJob(IWorkerThread* job)
{
    PushSceneJob(jobs_, job);
}

void CInstance::WaitForJobs()
{
    WaitForSceneJobs(jobs_);
}

bool CInstance::Reload(const std::string& name, CTextureManager& textures, CResourceManager& resources)
{
    // A name that is already set counts as done, even while its load is still running or after it
    // failed; a retry needs a Clear first.
    if (name == name_) {
        return true;
    }
    Clear();
    return Load(name, textures, resources);
}

// Sets the name and starts the load without clearing earlier content, which is what Reload adds.
// True in threaded mode only means that the job was queued; a failure then shows through the flag
// and the reported message.
bool CInstance::Load(const std::string& name, CTextureManager& textures, CResourceManager& resources)
{
    if (name == name_) {
        return true;
    }
    name_ = name;
    if (IsModelKind(kind)) {
        return RequestPolyData(textures, resources);
    }
    switch (kind) {
        case kKindBillboard:
            return CountBillboardFrames(resources);
        case kKindLightParams:
            return RequestLightParams(resources);
        case kKindParticleEffect:
            return RequestParticleEffect(resources);
        default:
            return false;
    }
}

// Like Reload, but the job is handed back for the caller to queue instead of being pushed here. An
// empty pointer means there is nothing to run: the name is unchanged or empty, the work was done
// at once, or the kind has no loader.
common::CInterfacePtr<IWorkerThread> CInstance::MakeLoadJob(const std::string& name,
                                                            CTextureManager& textures,
                                                            CResourceManager& resources)
{
    if (name == name_) {
        return {};
    }
    Clear();
    name_ = name;
    if (IsModelKind(kind)) {
        if (!threaded_) {
            // Loads at once; a failure stays visible as the raised flag and the message.
            RequestPolyData(textures, resources);
            return {};
        }
        return MakePolyDataJob(textures, resources);
    }
    switch (kind) {
        case kKindBillboard:
            CountBillboardFrames(resources);
            return {};
        case kKindLightParams:
            // Checked before the flag is raised, because without a load nothing would lower it
            // again.
            if (name_.empty()) {
                return {};
            }
            // Raised before the job is handed out, so the instance already counts as loading while
            // the job waits to be queued.
            lightLoading_.store(true);
            if (!threaded_) {
                LoadLightParams(resources);
                return {};
            }
            return common::CInterfacePtr<IWorkerThread>(
                MakeSceneJob([this, &resources]() { LoadLightParams(resources); }));
        case kKindParticleEffect:
            if (name_.empty()) {
                return {};
            }
            particleLoading_.store(true);
            if (!threaded_) {
                LoadParticleEffect(resources);
                return {};
            }
            return common::CInterfacePtr<IWorkerThread>(
                MakeSceneJob([this, &resources]() { LoadParticleEffect(resources); }));
        default:
            return {};
    }
}

// The order matters: running jobs read the name, the poly data and the play states, so the motion,
// light and effect jobs are waited for before those are reset. The name goes last, which also lets
// the same name be loaded again.
void CInstance::Clear()
{
    ClearParticleEffect();
    if (lightLoading_.load()) {
        WaitForJobs();
        lightLoading_.store(false);
    }
    lightParams_.Reset();
    billboardFrameCount = 0;
    ClearMotion();
    ClearNextMotion();
    // Reset only after the waits above, since a motion or effect job writes its frame range into
    // these states.
    motionState = {};
    nextMotionState = {};
    ClearPolyData();
    skeleton_->Empty();
    name_.clear();
}

void CInstance::ClearParticleEffect()
{
    if (particleLoading_.load()) {
        WaitForJobs();
        particleLoading_.store(false);
    }
    particleEffect_.Reset();
    // A play request made for the dropped effect must not start the next one.
    pendingPlayMode = 0;
}

void CInstance::ClearPolyData()
{
    if (polyJob_) {
        if (jobs_ != nullptr) {
            // Unlike the other loads, which are waited for, a model load is cancelled through the
            // job remembered by MakePolyDataJob.
            jobs_->Cancel(polyJob_.Get());
        }
        polyJob_.Reset();
    }
    polyLoading_.store(false);
    PolyDataPtr polyData = polyData_;
    if (!polyData) {
        return;
    }
    // The model is still needed here to tell whether the instance was entered in the collision
    // world, so this comes before the poly data are released.
    const IInstanceModel* model = GetModel(polyData);
    if (model != nullptr && model->HasCollisionObject() && collision_ != nullptr) {
        collision_->RemoveInstance(*this);
        // Copied to a local so that the job captures the world and not this; the world has to
        // outlive the queued job.
        ICollisionWorld* world = collision_;
        PushJob(MakeSceneJob([world]() { world->Rebuild(); }));
    }
    // The local copy keeps the last release out of the lock.
    thread::CCriticalLock lock(modelBase_.Section());
    // The base matrix falls back to the identity together with the model, so the instance's
    // placement no longer carries the old model's scale and offset.
    polyData_.Reset();
    modelBase_.Value().matrix = math3d::SMatrix44::Identity();
}

// Replaces the poly data, base matrix and margin under one lock, so a reader holding that lock
// never finds the matrix of one model with the margin of another.
void CInstance::PublishModel(const PolyDataPtr& polyData, const math3d::SMatrix44& baseMatrix, float margin)
{
    // The old poly data leave with the local holder, after the lock.
    const PolyDataPtr previous = polyData_;
    thread::CCriticalLock lock(modelBase_.Section());
    modelBase_.Value() = {baseMatrix, margin};
    polyData_ = polyData;
}

math3d::SMatrix44 CInstance::GetModelBaseMatrix() const
{
    thread::CCriticalLock lock(modelBase_.Section());
    return modelBase_.Value().matrix;
}

void CInstance::SetModelBaseMatrix(const math3d::SMatrix44& matrix)
{
    thread::CCriticalLock lock(modelBase_.Section());
    modelBase_.Value().matrix = matrix;
}

float CInstance::GetBoundingMargin() const
{
    thread::CCriticalLock lock(modelBase_.Section());
    return modelBase_.Value().margin;
}

void CInstance::SetBoundingMargin(float margin)
{
    thread::CCriticalLock lock(modelBase_.Section());
    modelBase_.Value().margin = margin;
}

// An empty name is a successful load of nothing. Otherwise the result is that of the load itself
// when not threaded, and true once the job is queued.
bool CInstance::RequestPolyData(CTextureManager& textures, CResourceManager& resources)
{
    if (name_.empty()) {
        return true;
    }
    polyLoading_.store(true);
    if (!threaded_) {
        return LoadPolyData(textures, resources);
    }
    common::CInterfacePtr<IWorkerThread> job = MakePolyDataJob(textures, resources);
    // Detach gives up the local reference to the pushed job, while polyJob_ goes on naming it for
    // a later cancel.
    PushJob(job.Detach());
    return true;
}

common::CInterfacePtr<IWorkerThread> CInstance::MakePolyDataJob(CTextureManager& textures,
                                                                CResourceManager& resources)
{
    if (name_.empty() || !threaded_) {
        return {};
    }
    // Needed here as well as in RequestPolyData, because MakeLoadJob calls this method directly.
    polyLoading_.store(true);
    common::CInterfacePtr<IWorkerThread> job(
        MakeSceneJob([this, &textures, &resources]() { LoadPolyData(textures, resources); }));
    polyJob_ = job.Get();
    return job;
}

// Works in three steps, model, skeleton and collision, and lowers the loading flag only when all
// have succeeded. An early return leaves the flag raised until ClearPolyData, even though the
// model may already be published.
bool CInstance::LoadPolyData(CTextureManager& textures, CResourceManager& resources)
{
    // The two separate kinds ask for their poly data uncombined; the other kinds get them
    // combined.
    const bool combine = kind != kKindSeparateStaticModel && kind != kKindSeparateSkinnedModel;
    PolyDataPtr polyData = resources.GetPolyEntry(name_, combine, &textures);
    const IInstanceModel* model = GetModel(polyData);
    if (model == nullptr) {
        // Drops any earlier poly data but keeps the present matrix and margin. Both getters take
        // and release the lock before PublishModel takes it.
        PublishModel({}, GetModelBaseMatrix(), GetBoundingMargin());
        return ReportEngineError(
            common::Format("ポリゴンデータ【 %s 】\nの読み込みに失敗しました"_sj, name_));
    }
    // Published with its base matrix and margin: the main thread places the
    // model while this job still loads its skeleton and collision.
    const float s = model->GetBaseScale();
    const math3d::SVector3 offset = model->GetBaseOffset();
    // The base scale is applied before the base offset, so the offset itself is not scaled by it.
    PublishModel(polyData,
                 MultiplyScalingTranslation(MakeScalingMatrix(s, s, s),
                                            math3d::SMatrix44::Translation(offset.x, offset.y, offset.z)),
                 model->GetBoundingMargin());
    if (!skeleton_->Load(*polyData.Get(), resources)) {
        return ReportEngineError(
            common::Format("ポリゴンデータ【 %s 】\nからのスケルトン作成に失敗しました"_sj, name_));
    }
    if (!RegisterCollision(polyData)) {
        return ReportEngineError(
            common::Format("ポリゴンデータ【 %s 】\nからの衝突判定マップの作成に失敗しました"_sj, name_));
    }
    polyLoading_.store(false);
    return true;
}

// Having no collision object or no collision world is a success, because there is nothing to
// enter. Only a failing SetInstance fails the load.
bool CInstance::RegisterCollision(const PolyDataPtr& polyData)
{
    const IInstanceModel* model = GetModel(polyData);
    if (model == nullptr || !model->HasCollisionObject() || collision_ == nullptr) {
        return true;
    }
    return collision_->SetInstance(*this);
}

bool CInstance::RequestLightParams(CResourceManager& resources)
{
    if (name_.empty()) {
        return true;
    }
    lightLoading_.store(true);
    if (!threaded_) {
        return LoadLightParams(resources);
    }
    PushJob(MakeSceneJob([this, &resources]() { LoadLightParams(resources); }));
    return true;
}

bool CInstance::LoadLightParams(CResourceManager& resources)
{
    LightParamListPtr list = resources.LoadLightParamList(name_);
    // Read before the move below, which empties the local pointer.
    const bool loaded = list != nullptr;
    lightParams_.Set(std::move(list));
    if (!loaded) {
        return ReportEngineError(
            common::Format("ライトパラメータデータ【 %s 】\nの読み込みに失敗しました"_sj, name_));
    }
    lightLoading_.store(false);
    return true;
}

// Creates an empty list only when none is held, so loaded parameters are kept.
bool CInstance::EnsureLightParams()
{
    if (lightParams_.IsEmpty()) {
        lightParams_.Set(LightParamListPtr(new CLightParamList(), &DeleteLightParamList));
    }
    return true;
}

bool CInstance::SaveLightParams(const std::string& fileName)
{
    if (fileName.empty() || kind != kKindLightParams) {
        return false;
    }
    // Lets an instance without loaded parameters save a default list rather than no bytes.
    EnsureLightParams();
    fileimage::CFileImageMaker maker;
    lightParams_.Visit([&maker](const CLightParamList* list) {
        if (list != nullptr) {
            list->Write(maker);
        }
    });
    return filesystem::WriteFileFromMemory(fileName, maker.bytes.data(),
                                           static_cast<int32_t>(maker.bytes.size()));
}

bool CInstance::RequestParticleEffect(CResourceManager& resources)
{
    if (name_.empty()) {
        return true;
    }
    particleLoading_.store(true);
    if (!threaded_) {
        return LoadParticleEffect(resources);
    }
    PushJob(MakeSceneJob([this, &resources]() { LoadParticleEffect(resources); }));
    return true;
}

bool CInstance::LoadParticleEffect(CResourceManager& resources)
{
    std::shared_ptr<CParticleEffect> effect = resources.CreateParticleEffect(name_);
    const bool loaded = effect != nullptr;
    // Set even when the load failed, so no earlier effect remains under the new name.
    particleEffect_.Set(std::move(effect));
    if (!loaded) {
        return ReportEngineError(
            common::Format("パーティクルエフェクト【 %s 】\nの読み込みに失敗しました"_sj, name_));
    }
    // The frame range comes before the play mode, so playback asked for during the load starts
    // with valid limits.
    ApplyParticleFrameRange();
    // Taking the value and zeroing it is one atomic step, so a request is used once. Modes 1 and 2
    // start playback; another value is put back.
    const uint32_t pending = pendingPlayMode.exchange(0);
    if (pending == 1 || pending == 2) {
        motionState.mode = pending;
    } else {
        pendingPlayMode.store(pending);
    }
    particleLoading_.store(false);
    return true;
}

void CInstance::ApplyParticleFrameRange()
{
    // Only an unset range, with begin and end both zero, is filled in. A range chosen before the
    // effect finished loading is kept.
    if (!(motionState.begin == 0.0f && motionState.end == 0.0f)) {
        return;
    }
    const std::shared_ptr<CParticleEffect> effect = particleEffect_.Get();
    if (!effect) {
        return;
    }
    const SEffectRange range = services_.GetEffectRange(*effect);
    motionState.begin = static_cast<float>(range.first);
    motionState.end = static_cast<float>(range.last);
    // Both loop ends must be given; if either is -1 the whole range becomes the loop.
    if (range.loopStart != -1 && range.loopEnd != -1) {
        motionState.loopBegin = static_cast<float>(range.loopStart);
        motionState.loopEnd = static_cast<float>(range.loopEnd);
    } else {
        motionState.loopBegin = motionState.begin;
        motionState.loopEnd = motionState.end;
    }
}

bool CInstance::CountBillboardFrames(CResourceManager& resources)
{
    if (name_.empty()) {
        return true;
    }
    const std::string base = common::RemoveExtension(GetPngFileName(name_));
    if (!resources.Exists(base + ".png")) {
        return false;
    }
    uint32_t count = 1;
    // The first picture has no number and the next ones count from [1]. With a.png, a[1].png and
    // a[2].png the count ends at 3. A gap ends it: without a[1].png the result is 1, even if
    // a[2].png exists.
    while (resources.Exists(base + common::Format("[%d]", static_cast<int32_t>(count)) + ".png")) {
        ++count;
    }
    billboardFrameCount = count;
    return true;
}

bool CInstance::CreatePolyDataFromPoints(const std::vector<std::array<float, 3>>& points,
                                         const std::vector<std::array<float, 4>>& colours, bool collision,
                                         CTextureManager& textures, CResourceManager& resources)
{
    // Also empties the name, so poly data made from points belong to an instance without a name,
    // and SetMotion refuses it.
    Clear();
    polyData_ = resources.LoadPolyEntry(points, colours, collision, &textures);
    PolyDataPtr polyData = polyData_;
    if (!polyData) {
        return ReportEngineError("ポリゴンデータの作成に失敗しました"_sj);
    }
    if (!RegisterCollision(polyData)) {
        return ReportEngineError(
            common::Format("ポリゴンデータ【 %s 】\nからの衝突判定マップの作成に失敗しました"_sj, name_));
    }
    return true;
}

// Motions.

void CInstance::ClearMotionSlot(bool next)
{
    std::atomic<bool>& loading = next ? nextMotionLoading_ : motionLoading_;
    // A running job would install its slot after the clear, so it is waited for first. The play
    // state is left alone; Clear resets it separately.
    if (loading.load()) {
        WaitForJobs();
        loading.store(false);
    }
    std::unique_ptr<IMotionSlot>& slot = next ? nextMotionSlot_ : motionSlot_;
    if (slot) {
        slot->Clear();
        slot.reset();
    }
    (next ? nextMotionName_ : motionName_).clear();
}

void CInstance::ClearMotion()
{
    ClearMotionSlot(false);
}

void CInstance::ClearNextMotion()
{
    ClearMotionSlot(true);
}

bool CInstance::SetMotion(const std::string& motion, CResourceManager& resources)
{
    return SetMotionSlot(false, motion, resources);
}

bool CInstance::SetNextMotion(const std::string& motion, CResourceManager& resources)
{
    return SetMotionSlot(true, motion, resources);
}

// The old motion is dropped even when the new one is refused or empty, so an empty motion name
// simply removes the motion. The instance name is required because the motion is looked up under
// it.
bool CInstance::SetMotionSlot(bool next, const std::string& motion, CResourceManager& resources)
{
    ClearMotionSlot(next);
    if (name_.empty()) {
        return ReportEngineError(common::Format(
            next ? "ネクストモーション【 %s 】のロードにおいて、オブジェクトがロードされていませんでした"_sj
                 : "モーション【 %s 】のロードにおいて、オブジェクトがロードされていませんでした"_sj,
            motion));
    }
    (next ? nextMotionName_ : motionName_) = motion;
    if (motion.empty()) {
        return true;
    }
    (next ? nextMotionLoading_ : motionLoading_).store(true);
    if (!threaded_) {
        return LoadMotionSlot(next, resources);
    }
    PushJob(MakeSceneJob([this, next, &resources]() { LoadMotionSlot(next, resources); }));
    return true;
}

bool CInstance::LoadMotion(CResourceManager& resources)
{
    return LoadMotionSlot(false, resources);
}

bool CInstance::LoadNextMotion(CResourceManager& resources)
{
    return LoadMotionSlot(true, resources);
}

// Fills a fresh slot for the current or next motion, then copies the frame range from the model.
// On failure the slot is removed and the flag lowered, so the instance carries on without that
// motion.
bool CInstance::LoadMotionSlot(bool next, CResourceManager& resources)
{
    std::unique_ptr<IMotionSlot>& slot = next ? nextMotionSlot_ : motionSlot_;
    std::atomic<bool>& loading = next ? nextMotionLoading_ : motionLoading_;
    const std::string& motion = next ? nextMotionName_ : motionName_;
    std::unique_ptr<IMotionSlot> fresh = services_.MakeMotionSlot();
    if (slot) {
        slot->Clear();
    }
    slot = std::move(fresh);
    if (!slot || !slot->SetMotion(name_, motion, resources)) {
        ReportEngineError(common::Format(next ? "ネクストモーション【 %s - %s 】\nの読み込みに失敗しました"_sj
                                              : "モーション【 %s - %s 】\nの読み込みに失敗しました"_sj,
                                         name_, motion));
        if (slot) {
            slot->Clear();
            slot.reset();
        }
        loading.store(false);
        return false;
    }
    ApplyMotionFrameRange(next ? nextMotionState : motionState, motion);
    // Lowered last, because the per-frame methods take it as the sign that slot and range are
    // complete.
    loading.store(false);
    return true;
}

bool CInstance::ExistsMotion(const std::string& motion, CResourceManager& resources)
{
    if (name_.empty()) {
        return false;
    }
    return resources.Exists(GetMotionFileName(name_, motion));
}

void CInstance::SwapMotions()
{
    // A running motion job would install into the slot the other name describes.
    if (motionLoading_.load() || nextMotionLoading_.load()) {
        WaitForJobs();
        motionLoading_.store(false);
        nextMotionLoading_.store(false);
    }
    // State and slot move together, so each motion keeps its own frame, mode and range.
    std::swap(motionState, nextMotionState);
    std::swap(motionSlot_, nextMotionSlot_);
}

// Unlike ClearNextMotion, this resets the play state and keeps the motion's name.
void CInstance::ResetNextMotion()
{
    if (nextMotionLoading_.load()) {
        WaitForJobs();
        nextMotionLoading_.store(false);
    }
    nextMotionState = {};
    if (nextMotionSlot_) {
        nextMotionSlot_->Clear();
        nextMotionSlot_.reset();
    }
}

void CInstance::ApplyMotionFrameRange(SMotionPlayState& state, const std::string& motion)
{
    PolyDataPtr polyData = polyData_;
    const IInstanceModel* model = GetModel(polyData);
    SMotionRange range;
    // A motion the model does not list leaves the range as it was. Frame and mode are not touched
    // in either case.
    if (model == nullptr || !model->FindMotion(motion, range)) {
        return;
    }
    state.begin = range.begin;
    state.end = range.end;
    state.loopBegin = range.loopBegin;
    state.loopEnd = range.loopEnd;
}

// Placement and per-frame work.

void CInstance::SetPosition(float x, float y, float z)
{
    {
        thread::CCriticalLock lock(position_.Section());
        const math3d::SVector3& present = position_.Value();
        // An unchanged position ends here and spares the collision world an update. The lock
        // covers only this block, so it is not held during the collision call below.
        if (present.x == x && present.y == y && present.z == z) {
            return;
        }
        position_.Value() = {x, y, z};
    }
    PolyDataPtr polyData = polyData_;
    const IInstanceModel* model = GetModel(polyData);
    if (model != nullptr && model->HasCollisionObject() && collision_ != nullptr &&
        !collision_->SetInstance(*this)) {
        ReportEngineError("位置変更にともなう衝突判定データの更新に失敗しました"_sj);
    }
}

math3d::SVector3 CInstance::GetPosition() const
{
    thread::CCriticalLock lock(position_.Section());
    return position_.Value();
}

// Has to be called after rotation changes, since GetWorldMatrix uses the stored matrix and not the
// angles.
void CInstance::UpdateRotationMatrix()
{
    rotationMatrix = InstanceRotationMatrix(rotation[0], rotation[1], rotation[2]);
}

bool CInstance::SetCornerOffset(size_t index, float x, float y, float z)
{
    if (index >= cornerOffsets.size()) {
        return false;
    }
    cornerOffsets[index] = {x, y, z};
    return true;
}

namespace {

// Mode 0 stands still, mode 1 plays once to the end, and mode 2 repeats the loop range. A loop may
// start later than begin, in which case the frames before loopBegin play once as a lead-in.
void AdvancePlayState(SMotionPlayState& state, float delta, float frameRate)
{
    if (state.mode == 0) {
        return;
    }
    // Milliseconds times frames per second, scaled to seconds: 500 ms at a rate of 60 advance 500
    // * 60 * 0.001 = 30 frames.
    state.frame = state.frame + delta * frameRate * 0.001f;
    if (state.mode == 2) {
        const float length = state.loopEnd - state.loopBegin;
        // An empty or reversed loop is held at its start, which also keeps the division below from
        // dividing by zero.
        if (length <= 0.0f) {
            state.frame = state.loopBegin;
        } else if (state.frame >= state.loopEnd) {
            // Takes off as many whole loops as needed, so a long step still lands inside. For a
            // loop from 10 to 30 and frame 75: floor(45 / 20 + 1) = 3 loops, 75 - 60 = 15. Exactly
            // 30 gives one loop and lands on 10.
            state.frame = state.frame - std::floor((state.frame - state.loopEnd) / length + 1.0f) * length;
        }
    }
    // Applied after the wrap, so begin and end also limit a loop range that reaches beyond them.
    if (state.frame < state.begin) {
        state.frame = state.begin;
    } else if (state.frame > state.end) {
        state.frame = state.end;
    }
    // The frame stays at the end, so a finished motion keeps showing its last pose.
    if (state.mode == 1 && state.frame >= state.end) {
        state.mode = 0;
    }
}

}  // namespace

void CInstance::AdvancePlayStates(int32_t elapsedMs)
{
    // A load job writes the range of its play state: that state waits for it.
    const float delta = static_cast<float>(elapsedMs);
    // The current state receives its range from either a motion or an effect, so it waits for both
    // flags; the next state is written by its motion job alone.
    if (!motionLoading_.load() && !particleLoading_.load()) {
        AdvancePlayState(motionState, delta, frameRate);
    }
    if (!nextMotionLoading_.load()) {
        AdvancePlayState(nextMotionState, delta, frameRate);
    }
}

void CInstance::PoseSkeleton(int32_t elapsedMs)
{
    if (!motionSlot_ || !show || motionLoading_.load()) {
        return;
    }
    // Blending needs both motions to have the same number of tracks. With 40 against 38, or while
    // the next one loads, the current motion is applied alone.
    if (blend && !nextMotionLoading_.load() && nextMotionSlot_ &&
        motionSlot_->GetTrackCount() == nextMotionSlot_->GetTrackCount()) {
        skeleton_->ApplyBlendedMotion(*motionSlot_, motionState.frame, *nextMotionSlot_,
                                      nextMotionState.frame, blendWeight);
        return;
    }
    skeleton_->ApplyMotion(*motionSlot_, motionState.frame, elapsedMs);
}

// The order is base matrix, instance scale, rotation, then position, so the scale works along the
// model's own axes and the position is neither scaled nor turned.
math3d::SMatrix44 CInstance::GetWorldMatrix() const
{
    math3d::SMatrix44 scaled = GetModelBaseMatrix();
    // Scaling the columns of all four rows equals multiplying by a scaling matrix afterwards, so
    // the base offset grows too. With base scale 2, offset 1 and instance scale 3, a coordinate of
    // 1 becomes (1 * 2 + 1) * 3 = 9.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            scaled(row, column) *= scale[static_cast<size_t>(column)];
        }
    }
    const math3d::SVector3 position = GetPosition();
    return math3d::SMatrix44::Multiply(math3d::SMatrix44::Multiply(scaled, rotationMatrix),
                                       math3d::SMatrix44::Translation(position.x, position.y, position.z));
}

}  // namespace lumboengine
