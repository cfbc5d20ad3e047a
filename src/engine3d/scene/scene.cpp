/*
 * Runs one 3-D layer from set-up to save data. Init stores the services and sets the defaults.
 * Each frame BuildModel measures the elapsed time and advances the instances, BuildView passes
 * that same elapsed_ to the renderer, and DrawView draws the result. The renderer comes and goes
 * apart from the instances: draw mode, suspend, resume and load create or drop it, and BuildView
 * and DrawView report success while it is absent. Save and Load walk the same fields in the same
 * order, so a change to one needs the matching change in the other.
 */
#include "engine3d/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/file_image.h"
#include "base/main_system_services.h"
#include "base/sjis_literal.h"
#include "base/worker_thread.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/geometry3d.h"
#include "engine3d/models/camera_projection.h"
#include "engine3d/scene/save_vectors.h"
#include "engine3d/scene/scene_jobs.h"

using namespace sjis::literals;

namespace lumboengine {

namespace {

// Load accepts this value alone, so raising it makes blocks written earlier unreadable unless Load
// learns to tell the versions apart.
constexpr uint32_t kBlockVersion = 0;
// The longest step one frame advances the instances by.
constexpr uint32_t kMaxElapsedMs = 100;
// The eight ints after the keyed pairs.
constexpr uint64_t kKeyedIntsSize = 8 * 4;

void WriteVector4(fileimage::CFileImageMaker& maker, const math3d::SVector4& v)
{
    maker.WriteFloat(v.x);
    maker.WriteFloat(v.y);
    maker.WriteFloat(v.z);
    maker.WriteFloat(v.w);
}

// The count goes first, as ReadFloats expects it: four values take 4 + 4 * 4 = 20 bytes.
void WriteFloats(fileimage::CFileImageMaker& maker, const std::vector<float>& values)
{
    maker.WriteInt(static_cast<int32_t>(values.size()));
    for (const float value : values) {
        maker.WriteFloat(value);
    }
}

bool ReadVector3(fileimage::CFileImageAnalyser& in, math3d::SVector3& v)
{
    // The length is checked before the first read, so input that is too short leaves the vector as
    // it was instead of half filled.
    return in.GetRemaining() >= 12 && in.ReadFloat(v.x) && in.ReadFloat(v.y) && in.ReadFloat(v.z);
}

bool ReadVector4(fileimage::CFileImageAnalyser& in, math3d::SVector4& v)
{
    return in.GetRemaining() >= 16 && in.ReadFloat(v.x) && in.ReadFloat(v.y) && in.ReadFloat(v.z) &&
           in.ReadFloat(v.w);
}

// A counted float vector; the count is checked against the bytes left, in 64
// bits, before the vector is resized.
bool ReadFloats(fileimage::CFileImageAnalyser& in, std::vector<float>& values)
{
    uint32_t count = 0;
    // In 32 bits a count of 0x40000000 times 4 would wrap to 0 and pass the check, and the resize
    // would then ask for gigabytes. In 64 bits the product is 4294967296 and is compared as it is.
    if (in.GetRemaining() < 4 || !in.ReadUInt(count) ||
        static_cast<uint64_t>(count) * 4 > in.GetRemaining()) {
        return false;
    }
    values.resize(count);
    for (float& value : values) {
        if (!in.ReadFloat(value)) {
            return false;
        }
    }
    return true;
}

// (x, y, z, 1) x M with x, y and z divided by w unless w is 0 or 1.
math3d::SVector3 ProjectPoint(const math3d::SVector3& p, const math3d::SMatrix44& m)
{
    float out[4];
    for (int column = 0; column < 4; ++column) {
        out[column] = p.x * m(0, column) + p.y * m(1, column) + p.z * m(2, column) + m(3, column);
    }
    const float w = out[3];
    // At w = 0 the undivided values are returned, which avoids a division by zero; at w = 1 the
    // division would change nothing.
    if (w != 0.0f && w != 1.0f) {
        return {out[0] / w, out[1] / w, out[2] / w};
    }
    return {out[0], out[1], out[2]};
}

}  // namespace

void SSceneShadowSettings::Write(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(enabled);
    maker.WriteInt(fitMode);
    WriteVector3(maker, lightDirection);
    maker.WriteFloat(valueA);
    maker.WriteInt(sizeLevel);
    WriteFloats(maker, mapValues);
    WriteFloats(maker, splits);
    maker.WriteFloat(valueB);
    maker.WriteFloat(fitValue);
}

bool SSceneShadowSettings::Read(fileimage::CFileImageAnalyser& in)
{
    // The order of the chain is the order of the bytes that Write produces. It stops at the first
    // failed read, so the fields before that one already hold new values when false is returned.
    return in.ReadInt(enabled) && in.ReadInt(fitMode) && ReadVector3(in, lightDirection) &&
           in.ReadFloat(valueA) && in.ReadInt(sizeLevel) && ReadFloats(in, mapValues) &&
           ReadFloats(in, splits) && in.ReadFloat(valueB) && in.ReadFloat(fitValue);
}

void SDrawParamSettings::Write(fileimage::CFileImageMaker& maker) const
{
    maker.WriteFloat(value1);
    maker.WriteFloat(value2);
    WriteVector4(maker, vector);
}

bool SDrawParamSettings::Read(fileimage::CFileImageAnalyser& in)
{
    return in.GetRemaining() >= 8 && in.ReadFloat(value1) && in.ReadFloat(value2) && ReadVector4(in, vector);
}

CScene::~CScene()
{
    Destroy();
}

bool CScene::Init(ITimer* timer, common::CInterfacePtr<IGraphEngine> graphEngine, CTextureManager* textures,
                  CResourceManager* resources, thread::CWorkerQueueThread* jobs, ISceneParts& parts)
{
    // A repeated Init tears the old scene down first. This has to happen before jobs_ is replaced,
    // because Destroy waits on the old job thread.
    Destroy();
    parts_ = &parts;
    jobs_ = jobs;
    camera = CCamera();
    viewport = common::CRect(0, 0, 1280, 720);
    settings = SSceneSettings();
    timeScale = 1;
    SetProjection(1280, 720, 10.0f, 70.0f, 45.0f);
    drawMode_ = 0;
    drawable_ = true;
    lastTime_ = 0;
    elapsed_ = 0;
    threadedLoading_ = true;
    suspended_ = false;
    lights_ = std::make_shared<CLightParamList>();
    collision_ = parts.MakeCollisionWorld();
    instances_ = std::make_unique<CInstanceList>(parts.GetInstanceServices(), jobs);
    graphEngine_ = std::move(graphEngine);
    textures_ = textures;
    resources_ = resources;
    timer_ = timer;
    RecordMainThread();
    return true;
}

void CScene::Destroy()
{
    // The renderer was given a plain pointer to the graph engine in CreateRenderer, so it goes
    // before the scene lets go of its reference.
    renderer_.reset();
    graphEngine_.Reset();
    // Jobs read the instances, the collision world and the managers: none may
    // run while they go.
    WaitForSceneJobs(jobs_);
    instances_.reset();
    // The second wait covers jobs that were still queued or running while the instances were being
    // dropped; the collision world and the manager pointers go after it.
    WaitForSceneJobs(jobs_);
    collision_.reset();
    lights_.reset();
    settings = SSceneSettings();
    textures_ = nullptr;
    resources_ = nullptr;
    timer_ = nullptr;
    jobs_ = nullptr;
}

bool CScene::BuildModel()
{
    const uint32_t now = timer_ != nullptr ? timer_->GetTime() : 0;
    // A last time of 0 marks a fresh start (Init, Resume and Load set it), and an equal time means
    // the clock has not moved; both advance by 1 ms, as does a scene without a timer. Otherwise
    // the difference is capped: 5000 to 5016 gives 16, 5000 to 5400 gives 100, and 5000 to 4990
    // wraps to 4294967286 and also gives 100.
    if (lastTime_ == 0 || lastTime_ == now) {
        elapsed_ = 1;
    } else {
        // Unsigned: a clock that went backwards gives the longest step too.
        elapsed_ = static_cast<int32_t>(std::min(now - lastTime_, kMaxElapsedMs));
    }
    lastTime_ = now;
    CDeferredErrorScope scope;
    if (instances_ && !instances_->UpdateAll(elapsed_, timeScale)) {
        return ReportEngineError("モデルのビルドに失敗しました"_sj);
    }
    return true;
}

bool CScene::BuildView()
{
    // Having nothing to build counts as success. Load relies on this: it calls BuildView even
    // after dropping the renderer for a suspended or undrawn scene.
    if (suspended_ || !renderer_) {
        return true;
    }
    CDeferredErrorScope scope;
    if (textures_ == nullptr || resources_ == nullptr ||
        !renderer_->BuildInstanceViews(elapsed_, jobs_, *textures_, *resources_)) {
        return ReportEngineError("ビューのビルドに失敗しました"_sj);
    }
    return true;
}

bool CScene::DrawView()
{
    if (suspended_ || !drawable_ || !renderer_) {
        return true;
    }
    CDeferredErrorScope scope;
    if (!renderer_->DrawView()) {
        // Later calls take the early return above, so the message is not reported again each
        // frame. Only Init sets the flag back.
        drawable_ = false;
        return ReportEngineError("ビューの描画に失敗しました"_sj);
    }
    return true;
}

bool CScene::DrawToSurface(int* histogram)
{
    // Unlike the per-frame steps, a missing renderer is a failure here, because the caller would
    // otherwise read a histogram that was never counted.
    if (suspended_ || !renderer_ || textures_ == nullptr || resources_ == nullptr) {
        return false;
    }
    CDeferredErrorScope scope;
    return renderer_->DrawToSurface(histogram, jobs_, *textures_, *resources_);
}

bool CScene::CreateRenderer()
{
    if (renderer_) {
        return true;
    }
    if (parts_ == nullptr) {
        return false;
    }
    renderer_ = parts_->MakeRenderer();
    if (!renderer_) {
        return false;
    }
    // The scene's SetThreadedLoading reaches only a renderer that exists at that moment, so a new
    // one is told the current choice here, before its Init.
    renderer_->SetThreadedLoading(threadedLoading_);
    return renderer_->Init(*this, graphEngine_.Get());
}

bool CScene::SetDrawMode(int32_t mode)
{
    // While suspended the mode is only stored; Resume reads it and makes the renderer if it is 1
    // or more.
    if (!suspended_) {
        if (mode > 0) {
            CreateRenderer();
        } else {
            renderer_.reset();
        }
    }
    drawMode_ = mode;
    return true;
}

bool CScene::LoadInstance(int32_t number, const std::string& name)
{
    // The shared pointer keeps the instance alive for the length of the call, even if the list
    // lets go of it meanwhile.
    std::shared_ptr<CInstance> instance = instances_ ? instances_->Get(number) : nullptr;
    if (!instance || textures_ == nullptr || resources_ == nullptr) {
        return false;
    }
    return instance->Reload(name, *textures_, *resources_);
}

// Works in three passes: look up every instance, make the jobs, then hand the jobs over together.
// A missing instance is found in the first pass, before anything has changed.
bool CScene::LoadInstances(const std::vector<std::pair<int32_t, std::string>>& loads)
{
    if (!instances_ || textures_ == nullptr || resources_ == nullptr) {
        return false;
    }
    // Every instance is looked up before any job is made: making a job clears
    // the instance, names it and raises its loading flag, so a job dropped
    // because a later instance is missing would leave it loading for good.
    std::vector<std::shared_ptr<CInstance>> found;
    found.reserve(loads.size());
    for (const auto& load : loads) {
        found.push_back(instances_->Get(load.first));
        if (!found.back()) {
            return false;
        }
    }
    std::vector<std::pair<const CInstance*, common::CInterfacePtr<IWorkerThread>>> made;
    for (size_t i = 0; i < loads.size(); ++i) {
        CInstance& instance = *found[i];
        // A later load of the same instance clears it: the earlier job, not yet
        // queued, is no longer one the instance would cancel or wait for, so it
        // is dropped here rather than left to outlive the instance.
        if (loads[i].second != instance.GetName()) {
            // For example, with loads (3, "a") and (3, "b"), making the first job names instance 3
            // "a". The second name differs, so the first job is erased and only the one for "b" is
            // queued. Asking for "a" twice erases nothing here.
            std::erase_if(made, [&instance](const auto& entry) { return entry.first == &instance; });
        }
        common::CInterfacePtr<IWorkerThread> job =
            instance.MakeLoadJob(loads[i].second, *textures_, *resources_);
        if (job) {
            made.emplace_back(&instance, std::move(job));
        }
    }
    std::vector<common::CInterfacePtr<IWorkerThread>> jobs;
    jobs.reserve(made.size());
    for (auto& entry : made) {
        jobs.push_back(std::move(entry.second));
    }
    // MakeLoadJob may give no job for a load; when that holds for all of them there is nothing to
    // queue and the call still succeeds.
    if (jobs.empty()) {
        return true;
    }
    // The job thread is started on demand, so the caller need not have it running.
    if (jobs_ != nullptr && (jobs_->IsRunning() || jobs_->Start())) {
        std::vector<IWorkerThread*> range;
        range.reserve(jobs.size());
        for (common::CInterfacePtr<IWorkerThread>& job : jobs) {
            // Detach gives up the pointer without releasing the job. From here the queue is
            // responsible for it, and the local vector no longer frees it on return.
            range.push_back(job.Detach());
        }
        jobs_->PushRange(range);
        return true;
    }
    // No thread can run them: they run here, in order.
    for (common::CInterfacePtr<IWorkerThread>& job : jobs) {
        job->Run();
    }
    return true;
}

bool CScene::SetMotion(int32_t number, const std::string& motion)
{
    std::shared_ptr<CInstance> instance = instances_ ? instances_->Get(number) : nullptr;
    return instance && resources_ != nullptr && instance->SetMotion(motion, *resources_);
}

bool CScene::SetNextMotion(int32_t number, const std::string& motion)
{
    std::shared_ptr<CInstance> instance = instances_ ? instances_->Get(number) : nullptr;
    return instance && resources_ != nullptr && instance->SetNextMotion(motion, *resources_);
}

bool CScene::ExistsMotion(int32_t number, const std::string& motion)
{
    std::shared_ptr<CInstance> instance = instances_ ? instances_->Get(number) : nullptr;
    return instance && resources_ != nullptr && instance->ExistsMotion(motion, *resources_);
}

bool CScene::IsLoading() const
{
    // Instances and renderer load separately; while either is busy, Suspend and Resume are
    // refused.
    if (instances_ && instances_->IsLoading()) {
        return true;
    }
    return renderer_ && renderer_->IsLoading();
}

bool CScene::Suspend()
{
    if (suspended_) {
        return true;
    }
    if (IsLoading()) {
        return ReportEngineError("スレッドローディング中はサスペンドできません"_sj);
    }
    // Only the renderer goes. The instances stay, and drawMode_ keeps its value so that Resume can
    // tell whether a renderer is needed again.
    renderer_.reset();
    suspended_ = true;
    return true;
}

bool CScene::Resume()
{
    if (!suspended_) {
        return true;
    }
    if (IsLoading()) {
        return ReportEngineError("スレッドローディング中はレジュームできません"_sj);
    }
    if (drawMode_ >= 1 && !CreateRenderer()) {
        // A suspended scene holds no renderer: kept, the failed one would
        // answer for views that never build while suspended, and every later
        // resume would be refused as loading.
        renderer_.reset();
        return ReportEngineError("レジュームでのDirect3Dオブジェクト作成に失敗しました"_sj);
    }
    // Makes the next BuildModel advance by 1 ms instead of counting the time spent suspended,
    // which would usually hit the 100 ms cap.
    lastTime_ = 0;
    suspended_ = false;
    return true;
}

void CScene::SetThreadedLoading(bool threaded)
{
    threadedLoading_ = threaded;
    if (instances_) {
        instances_->SetThreaded(threaded);
    }
    if (renderer_) {
        renderer_->SetThreadedLoading(threaded);
    }
}

void CScene::SetProjection(int32_t width, int32_t height, float nearZ, float farZ, float fov)
{
    // The qualified name reaches the free function of the namespace, which this member of the same
    // name hides.
    lumboengine::SetProjection(projection, width, height, nearZ, farZ, fov);
}

void CScene::ReleaseRendererObjects()
{
    if (renderer_) {
        renderer_->ReleaseDeviceObjects();
    }
}

void CScene::ResetRendererObjects()
{
    if (renderer_) {
        renderer_->ResetDeviceObjects();
    }
}

void CScene::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(static_cast<int32_t>(kBlockVersion));
    // The list record is written even without instances, so that the fields after it stay where
    // Load looks for them. The light parameters further down are treated the same way.
    if (instances_) {
        instances_->Save(maker);
    } else {
        // An empty, threaded list.
        maker.WriteInt(0);
        maker.WriteBool(true);
    }
    WriteVector3(maker, camera.position);
    maker.WriteFloat(camera.yaw);
    maker.WriteFloat(camera.pitch);
    maker.WriteBool(settings.point.on);
    WriteVector3(maker, settings.point.point);
    settings.shadow.Write(maker);
    maker.WriteInt(settings.setting171);
    maker.WriteFloat(settings.setting172);
    maker.WriteFloat(settings.setting173);
    WriteVector4(maker, settings.colour174);
    maker.WriteFloat(settings.setting176);
    settings.drawParams.Write(maker);
    maker.WriteInt(projection.width);
    maker.WriteInt(projection.height);
    maker.WriteFloat(projection.nearZ);
    maker.WriteFloat(projection.farZ);
    maker.WriteFloat(projection.fov);
    maker.WriteInt(viewport.pos.x);
    maker.WriteInt(viewport.pos.y);
    maker.WriteInt(viewport.size.cx);
    maker.WriteInt(viewport.size.cy);
    maker.WriteInt(drawMode_);
    // The pairs follow in ascending key order, as the map keeps them, and the eight ints come
    // after with no count of their own. The three default pairs give 4 + 3 * 8 + 32 = 60 bytes.
    maker.WriteInt(static_cast<int32_t>(settings.keyed.size()));
    for (const auto& [key, value] : settings.keyed) {
        maker.WriteInt(key);
        maker.WriteInt(value);
    }
    for (const int32_t value : settings.keyedInts) {
        maker.WriteInt(value);
    }
    maker.WriteInt(settings.setting204);
    maker.WriteInt(settings.setting207);
    maker.WriteInt(settings.setting208);
    if (lights_) {
        lights_->Write(maker);
    } else {
        CLightParamList().Write(maker);
    }
    WriteFloats(maker, settings.floats);
    maker.WriteBool(threadedLoading_);
    maker.WriteBool(suspended_);
}

bool CScene::Load(fileimage::CFileImageAnalyser& in)
{
    // The scene must have been through Init: the instances are restored into the existing list,
    // with these managers.
    if (!instances_ || textures_ == nullptr || resources_ == nullptr) {
        return false;
    }
    uint32_t version = 0;
    if (!in.ReadUInt(version) || version != kBlockVersion) {
        return false;
    }
    if (!instances_->Restore(in, collision_.get(), *textures_, *resources_)) {
        return false;
    }
    // Twenty bytes are the three floats of the position and the two angles.
    if (in.GetRemaining() < 20 || !ReadVector3(in, camera.position) || !in.ReadFloat(camera.yaw) ||
        !in.ReadFloat(camera.pitch)) {
        return false;
    }
    // One fmod: an infinite or huge angle in a save must not hang the load.
    camera.yaw = WrapDegrees(camera.yaw);
    camera.pitch = WrapDegrees(camera.pitch);
    uint8_t pointSwitch = 0;
    // Thirteen bytes are the one-byte switch and the three floats of the point.
    if (in.GetRemaining() < 13 || !in.ReadChar(pointSwitch) || !ReadVector3(in, settings.point.point)) {
        return false;
    }
    // Only a byte of exactly 1 turns the switch on; every other value reads as off.
    settings.point.on = pointSwitch == 1;
    if (!settings.shadow.Read(in) || !in.ReadInt(settings.setting171) || !in.ReadFloat(settings.setting172) ||
        !in.ReadFloat(settings.setting173) || !ReadVector4(in, settings.colour174) ||
        !in.ReadFloat(settings.setting176) || !settings.drawParams.Read(in)) {
        return false;
    }
    // Read into locals first, so a record that breaks off leaves the current projection whole. The
    // matrix is not in the save; SetProjection builds it again from these five values.
    int32_t width = 0;
    int32_t height = 0;
    float nearZ = 0.0f;
    float farZ = 0.0f;
    float fov = 0.0f;
    if (in.GetRemaining() < 20 || !in.ReadInt(width) || !in.ReadInt(height) || !in.ReadFloat(nearZ) ||
        !in.ReadFloat(farZ) || !in.ReadFloat(fov)) {
        return false;
    }
    SetProjection(width, height, nearZ, farZ, fov);
    if (in.GetRemaining() < 16 || !in.ReadInt(viewport.pos.x) || !in.ReadInt(viewport.pos.y) ||
        !in.ReadInt(viewport.size.cx) || !in.ReadInt(viewport.size.cy) || !in.ReadInt(drawMode_)) {
        return false;
    }
    // Without this, keys present before the load but absent from the save, such as the defaults 0,
    // 1 and 2, would survive it.
    settings.keyed.clear();
    uint32_t count = 0;
    if (!in.ReadUInt(count)) {
        return false;
    }
    // A count with its top bit set was never written: no pairs, the ints still follow.
    const uint64_t pairs = (count & 0x80000000u) != 0 ? 0 : count;
    // The pairs and the ints after them are checked together: two pairs need 2 * 8 + 32 = 48
    // bytes. With at most 0x7fffffff pairs the 64-bit product cannot overflow, and a false count
    // is refused before the loop starts.
    if (pairs * 8 + kKeyedIntsSize > in.GetRemaining()) {
        return false;
    }
    for (uint64_t i = 0; i < pairs; ++i) {
        int32_t key = 0;
        int32_t value = 0;
        if (!in.ReadInt(key) || !in.ReadInt(value)) {
            return false;
        }
        // If a key occurs twice in the data, the later pair wins.
        settings.keyed[key] = value;
    }
    for (int32_t& value : settings.keyedInts) {
        if (!in.ReadInt(value)) {
            return false;
        }
    }
    if (!in.ReadInt(settings.setting204) || !in.ReadInt(settings.setting207) ||
        !in.ReadInt(settings.setting208)) {
        return false;
    }
    // An existing list is read into in place, so whoever obtained it through GetLightParams sees
    // the loaded values.
    if (!lights_) {
        lights_ = std::make_shared<CLightParamList>();
    }
    if (!lights_->Read(in) || !ReadFloats(in, settings.floats)) {
        return false;
    }
    // Held in a local until the end, because the member is switched off while the views are built
    // below.
    uint8_t threaded = 0;
    if (!in.ReadChar(threaded)) {
        return false;
    }
    // Every view of the loaded scene is built here, at once.
    threadedLoading_ = false;
    if (!in.ReadBool(suspended_)) {
        return false;
    }
    if (suspended_ || drawMode_ < 1) {
        // As after a suspend or a draw mode below 1: no renderer, so a layer
        // loaded undrawn shows no view left from before.
        renderer_.reset();
    } else if (!CreateRenderer()) {
        return false;
    }
    // The stored time belongs to the frames before the load; 0 makes the next model build start
    // with a 1 ms step.
    lastTime_ = 0;
    if (!BuildView()) {
        return false;
    }
    if (renderer_) {
        renderer_->MarkBuilt();
    }
    threadedLoading_ = threaded == 1;
    return true;
}

bool CScene::ScreenToRay(const common::CPoint& pixel, math3d::SVector3& nearPoint,
                         math3d::SVector3& farPoint) const
{
    const int32_t width = viewport.size.cx;
    const int32_t height = viewport.size.cy;
    // The right and bottom edges are outside: at a width of 1280 the last pixel is 1279. A
    // viewport of zero width or height refuses every pixel, so the divisions below never see 0.
    if (pixel.x < 0 || pixel.x >= width || pixel.y < 0 || pixel.y >= height) {
        return false;
    }
    // Maps pixels to -1..1 with y turned over, since pixels count downwards. At 1280 x 720, pixel
    // (0, 0) gives (-1, 1) and (640, 360) gives (0, 0). viewport.pos is not used, so pixels count
    // from the viewport's own corner.
    const float nx = 2.0f * static_cast<float>(pixel.x) / static_cast<float>(width) - 1.0f;
    const float ny = 1.0f - 2.0f * static_cast<float>(pixel.y) / static_cast<float>(height);
    // Points are row vectors, so the leftmost matrix acts first: undo the projection, turn by the
    // camera's rotation, then move to its position. Another order would turn the point about the
    // wrong centre.
    const math3d::SMatrix44 toWorld = math3d::SMatrix44::Multiply(
        math3d::SMatrix44::Multiply(projection.matrix.Inverse(), camera.GetRotationMatrix()),
        math3d::SMatrix44::Translation(camera.position.x, camera.position.y, camera.position.z));
    // Depth 0 is the near plane and depth 1 the far plane. The inverse projection leaves a w other
    // than 1, which ProjectPoint divides out.
    nearPoint = ProjectPoint({nx, ny, 0.0f}, toWorld);
    farPoint = ProjectPoint({nx, ny, 1.0f}, toWorld);
    return true;
}

bool CScene::RayTestInstance(int32_t number, const common::CPoint& pixel, math3d::SVector3& hit) const
{
    math3d::SVector3 from;
    math3d::SVector3 to;
    if (!ScreenToRay(pixel, from, to) || !instances_) {
        return false;
    }
    std::shared_ptr<CInstance> instance = instances_->Get(number);
    // The instance is tested against the stretch between the near and far planes, not an endless
    // ray.
    return instance && instance->IntersectSegment(from, to, camera.GetViewMatrix(), hit);
}

bool CScene::WorldToScreen(const math3d::SVector3& point, common::CPoint& pixel) const
{
    CViewFrustum frustum;
    frustum.Build(camera, projection);
    // Tested before projecting, because after the division by w a point behind the camera can
    // still land between -1 and 1 and look visible.
    if (!frustum.Contains(point)) {
        return false;
    }
    const math3d::SVector3 clip =
        ProjectPoint(point, math3d::SMatrix44::Multiply(camera.GetViewMatrix(), projection.matrix));
    // Written as a negated range check so that NaN is refused as well: each comparison with NaN is
    // false. The value 1 itself is excluded because it would map to the pixel just past the edge
    // in x.
    if (!(clip.x >= -1.0f && clip.x < 1.0f && clip.y >= -1.0f && clip.y < 1.0f)) {
        return false;
    }
    const int32_t width = viewport.size.cx;
    const int32_t height = viewport.size.cy;
    // The reverse of the mapping in ScreenToRay, cut to whole pixels. At 1280 x 720 a clip
    // position of (0.5, 0.5) gives x = 0.75 * 1280 = 960 and y = 0.25 * 720 = 180.
    const auto x = static_cast<int32_t>((clip.x * 0.5f + 0.5f) * static_cast<float>(width));
    const auto y = static_cast<int32_t>((-clip.y * 0.5f + 0.5f) * static_cast<float>(height));
    // A clip.y of -1 passes the range check and gives y = 720 at a height of 720, so it is pulled
    // back to 719. The inner max keeps the upper bound from falling below 0 for an empty viewport,
    // as std::clamp requires.
    pixel =
        common::CPoint(std::clamp(x, 0, std::max(width - 1, 0)), std::clamp(y, 0, std::max(height - 1, 0)));
    return true;
}

}  // namespace lumboengine
