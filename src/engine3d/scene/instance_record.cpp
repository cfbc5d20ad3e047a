// The queries on an instance's model and skeleton, its debug lines and its
// save record (and the instance list's).
#include <cmath>
#include <utility>

#include "base/file_image.h"
#include "engine3d/core/light_param_list.h"
#include "engine3d/scene/instance.h"
#include "engine3d/scene/instance_list.h"
#include "engine3d/scene/save_vectors.h"
#include "engine3d/scene/scene_jobs.h"

namespace lumboengine {

namespace {

constexpr uint32_t kLinkColourA = 0x40FFFF;
constexpr uint32_t kLinkColourB = 0xFFFF40;
constexpr uint32_t kLinkColour = 0xFF40FF;
constexpr int kCircleLines = 20;
// A twentieth of a full turn in radians (2 pi / 20); it must change together with kCircleLines for
// the circles to close.
constexpr float kCircleStep = 0.31415927f;

bool IsFinite(const math3d::SMatrix44& m)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (!std::isfinite(m(row, column))) {
                return false;
            }
        }
    }
    return true;
}

// The inverse of a placement (scale, rotation and translation, the last
// column 0, 0, 0, 1); false when its 3 x 3 part flattens space or the inverse
// is not finite.
bool InvertPlacement(const math3d::SMatrix44& m, math3d::SMatrix44& inverse)
{
    const float determinant = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                              m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                              m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    // Scales of 2, 3 and 0 give a determinant of 0, for which no inverse exists. The tests on the
    // last column refuse a matrix with a perspective part.
    if (!std::isfinite(determinant) || determinant == 0.0f || !IsFinite(m) || m(0, 3) != 0.0f ||
        m(1, 3) != 0.0f || m(2, 3) != 0.0f || m(3, 3) != 1.0f) {
        return false;
    }
    inverse = m.Inverse();
    // Tested again because a tiny nonzero determinant can still make the inverse overflow; inverse
    // has been written even when this returns false.
    return IsFinite(inverse);
}

math3d::SVector3 Offset(const math3d::SVector3& point, float x, float y, float z)
{
    return {point.x + x, point.y + y, point.z + z};
}

}  // namespace

// Queries.

math3d::SVector3 CInstance::TransformByBone(const math3d::SVector3& point, int32_t bone) const
{
    // Without poly data, or for a bone outside the matrices, the point comes back as given,
    // without the instance's placement either.
    if (!polyData_ || bone < 0 || static_cast<size_t>(bone) >= skeleton_->GetBoneMatrices().size()) {
        return point;
    }
    return point.Transform(GetBoneWorldMatrix(bone));
}

math3d::SMatrix44 CInstance::GetBoneWorldMatrix(int32_t bone) const
{
    const std::vector<math3d::SMatrix44>& matrices = skeleton_->GetBoneMatrices();
    if (!polyData_ || bone < 0 || static_cast<size_t>(bone) >= matrices.size()) {
        return math3d::SMatrix44::Identity();
    }
    // The bone matrix stands first, so a point is moved by the bone within the model and only then
    // placed in the world.
    return math3d::SMatrix44::Multiply(matrices[static_cast<size_t>(bone)], GetWorldMatrix());
}

int32_t CInstance::GetMaterialCount() const
{
    // The null test and the query use the same local copy of the poly data pointer, so one call
    // stays with one model. The other model queries below follow the same pattern.
    const PolyDataPtr polyData = polyData_;
    const IInstanceModel* model = GetModel(polyData);
    return model != nullptr ? model->GetMaterialCount() : 0;
}

bool CInstance::GetMaterialName(int32_t index, std::string& name) const
{
    const PolyDataPtr polyData = polyData_;
    const IInstanceModel* model = GetModel(polyData);
    if (model == nullptr || index < 0 || index >= model->GetMaterialCount()) {
        return false;
    }
    return model->GetMaterialName(index, name);
}

int32_t CInstance::GetBoneCount() const
{
    const PolyDataPtr polyData = polyData_;
    const IInstanceModel* model = GetModel(polyData);
    return model != nullptr ? model->GetBoneCount() : 0;
}

bool CInstance::GetBoneRotation(int32_t bone, math3d::SVector3& degrees) const
{
    math3d::SQuaternion rotation;
    if (bone < 0 || bone >= skeleton_->GetBoneCount() || !skeleton_->GetBoneRotation(bone, rotation)) {
        return false;
    }
    degrees = rotation.ToEulerDegrees();
    return true;
}

int32_t CInstance::GetTextureMemorySize() const
{
    const PolyDataPtr polyData = polyData_;
    const IInstanceModel* model = GetModel(polyData);
    return model != nullptr ? model->GetTextureMemorySize() : 0;
}

std::string CInstance::GetModelInfoText() const
{
    const PolyDataPtr polyData = polyData_;
    const IInstanceModel* model = GetModel(polyData);
    return model != nullptr ? model->GetInfoText() : std::string();
}

std::string CInstance::GetModelTextureText() const
{
    const PolyDataPtr polyData = polyData_;
    const IInstanceModel* model = GetModel(polyData);
    return model != nullptr ? model->GetTextureText() : std::string();
}

bool CInstance::GetGroundHeight(float x, float z, float& height) const
{
    const PolyDataPtr polyData = polyData_;
    const IInstanceModel* model = GetModel(polyData);
    // The coordinates go to the model as they are: the instance's placement takes no part here,
    // unlike in IntersectSegment.
    return model != nullptr && model->GetHeight(x, z, height);
}

bool CInstance::IntersectSegment(const math3d::SVector3& from, const math3d::SVector3& to,
                                 const math3d::SMatrix44& viewProjection, math3d::SVector3& hit) const
{
    const PolyDataPtr polyData = polyData_;
    const IInstanceModel* model = GetModel(polyData);
    if (model == nullptr) {
        hit = {};
        return false;
    }
    // The grid lies in the model's own coordinates: the segment goes into
    // them through the inverse of the world matrix, depths are compared as
    // the world's (model, then world, then the given matrix) and the hit comes
    // back into the world. A matrix flattened to nothing meets no segment.
    const math3d::SMatrix44 world = GetWorldMatrix();
    math3d::SMatrix44 toModel;
    // From here on a failure leaves hit as the caller passed it; only the case without a model
    // zeroes it.
    if (!InvertPlacement(world, toModel)) {
        return false;
    }
    math3d::SVector3 local;
    if (!model->IntersectSegment(from.Transform(toModel), to.Transform(toModel),
                                 math3d::SMatrix44::Multiply(world, viewProjection), local)) {
        return false;
    }
    hit = local.Transform(world);
    return true;
}

// Debug lines.

void CInstance::AddLine(const math3d::SVector3& point0, uint32_t colour0, const math3d::SVector3& point1,
                        uint32_t colour1)
{
    lines.push_back({point0, colour0, point1, colour1});
}

// Adds 60 lines, three circles of 20 each, to whatever lines the instance already holds.
void CInstance::AddSphereLines(float radius, const math3d::SVector3& centre, uint32_t colour)
{
    // The circles of the planes XZ, YZ and XY: which two axes the angle drives.
    const int axes[3][2] = {{0, 2}, {1, 2}, {0, 1}};
    for (const auto& plane : axes) {
        // Point k of the circle. In the XZ plane k = 0 lies radius away from the centre along X,
        // and k = 5, a quarter turn, radius away along Z.
        auto point = [&](int k) {
            const float angle = static_cast<float>(k) * kCircleStep;
            float values[3] = {centre.x, centre.y, centre.z};
            values[plane[0]] += radius * std::cos(angle);
            values[plane[1]] += radius * std::sin(angle);
            return math3d::SVector3{values[0], values[1], values[2]};
        };
        for (int k = 0; k < kCircleLines; ++k) {
            // Neighbouring lines share a point, and the last one ends at point 20, a full turn,
            // which meets point 0 up to rounding.
            AddLine(point(k), colour, point(k + 1), colour);
        }
    }
}

// Rebuilds this instance's lines as a picture of the other instance's skeleton links, placed by
// that instance's bones and world matrix. Lines held before are lost.
bool CInstance::AddLinkShapeLines(const CInstance& other, int32_t linkA, int32_t linkB)
{
    lines.clear();
    const std::vector<SSkeletonLink> links = other.GetSkeleton().GetLinks();
    const int32_t boneCount = other.GetSkeleton().GetBoneCount();
    for (size_t i = 0; i < links.size(); ++i) {
        const SSkeletonLink& link = links[i];
        // A link tied to no bone of the skeleton has nothing to place it. It still counts in the
        // numbering that linkA and linkB use.
        if (link.bone < 0 || link.bone >= boneCount) {
            continue;
        }
        const int32_t index = static_cast<int32_t>(i);
        // linkA is tested first and wins when both numbers name the same link; a number such as -1
        // matches none.
        const uint32_t colour = index == linkA ? kLinkColourA : index == linkB ? kLinkColourB : kLinkColour;
        const float r = link.radius;
        if (link.shape == 0) {
            AddSphereLines(scale[0] * r, other.TransformByBone(link.p, link.bone), colour);
        } else if (link.shape == 1) {
            // A shape 1 link is drawn as a sphere at both ends and four lines between them: 60 +
            // 60 + 4 = 124 lines.
            auto moved = [&](const math3d::SVector3& point) {
                return other.TransformByBone(point, link.bone);
            };
            const math3d::SVector3 p = moved(link.p);
            const math3d::SVector3 q = moved(link.q);
            AddSphereLines(r, p, colour);
            AddSphereLines(r, q, colour);
            // Added along Y and Z before the bone moves the ends, so the four lines turn with the
            // bone. They run along the shape's sides when p and q differ along X.
            const float offsets[4][2] = {{r, 0.0f}, {-r, 0.0f}, {0.0f, r}, {0.0f, -r}};
            for (const auto& offset : offsets) {
                AddLine(moved(Offset(link.p, 0.0f, offset[0], offset[1])), colour,
                        moved(Offset(link.q, 0.0f, offset[0], offset[1])), colour);
            }
        }
    }
    return true;
}

// The save record.

namespace {

// CRecordReader::PlayState reads these values in the same order, so the two must change together.
void WritePlayState(fileimage::CFileImageMaker& maker, const SMotionPlayState& state)
{
    maker.WriteInt(static_cast<int32_t>(state.mode));
    maker.WriteFloat(state.frame);
    maker.WriteFloat(state.begin);
    maker.WriteFloat(state.end);
    maker.WriteFloat(state.loopBegin);
    maker.WriteFloat(state.loopEnd);
}

void WriteInts(fileimage::CFileImageMaker& maker, const std::vector<int32_t>& values)
{
    maker.WriteInt(static_cast<int32_t>(values.size()));
    for (const int32_t value : values) {
        maker.WriteInt(value);
    }
}

// Reads of the record; each fails when too few bytes remain.
class CRecordReader {
public:
    explicit CRecordReader(fileimage::CFileImageAnalyser& analyser) : in(analyser) {}

    bool Float(float& value) { return in.ReadFloat(value); }
    bool Floats(float* values, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            if (!in.ReadFloat(values[i])) {
                return false;
            }
        }
        return true;
    }
    bool Vector3(math3d::SVector3& v) { return in.ReadFloat(v.x) && in.ReadFloat(v.y) && in.ReadFloat(v.z); }
    bool UInt(uint32_t& value) { return in.ReadUInt(value); }
    bool Bool(bool& flag) { return in.ReadBool(flag); }
    bool String(std::string& text) { return in.ReadString(text); }
    bool PlayState(SMotionPlayState& state)
    {
        return in.ReadUInt(state.mode) && in.ReadFloat(state.frame) && in.ReadFloat(state.begin) &&
               in.ReadFloat(state.end) && in.ReadFloat(state.loopBegin) && in.ReadFloat(state.loopEnd);
    }
    // A count of items of itemSize bytes each, refused when the bytes left cannot hold them.
    bool Count(uint32_t& count, size_t itemSize)
    {
        // Taken in 64 bits: in 32 bits a count of 0x40000001 with 4-byte items would wrap to 4 and
        // pass. Callers resize only after this test.
        return in.ReadUInt(count) && static_cast<uint64_t>(count) * itemSize <= in.GetRemaining();
    }
    bool Ints(std::vector<int32_t>& values)
    {
        uint32_t count = 0;
        if (!Count(count, 4)) {
            return false;
        }
        values.resize(count);
        for (int32_t& value : values) {
            if (!in.ReadInt(value)) {
                return false;
            }
        }
        return true;
    }

    // The caller's own analyser, so reads made directly on it, such as the light parameters', go
    // on from the same position.
    fileimage::CFileImageAnalyser& in;
};

// Two points of three 4-byte floats and two 4-byte colours: 2 x 12 + 2 x 4.
constexpr size_t kLineRecordSize = 32;

}  // namespace

void CInstance::Save(fileimage::CFileImageMaker& maker) const
{
    // A load job writes the motion slots, the play states and the margin that
    // the record holds: the record is taken after it.
    if (IsLoading()) {
        WaitForSceneJobs(jobs_);
    }
    // Nothing in the record names its values: Restore depends on this exact order, so a value
    // added, removed or moved here needs the same change there.
    maker.WriteInt(static_cast<int32_t>(kind));
    maker.WriteString(name_);
    WriteVector3(maker, GetPosition());
    for (const float value : rotation) {
        maker.WriteFloat(value);
    }
    for (const float value : scale) {
        maker.WriteFloat(value);
    }
    maker.WriteInt(static_cast<int32_t>(cornerOffsets.size()));
    for (const math3d::SVector3& offset : cornerOffsets) {
        WriteVector3(maker, offset);
    }
    maker.WriteInt(static_cast<int32_t>(cornerTexCoords.size()));
    for (const auto& coordinates : cornerTexCoords) {
        maker.WriteFloat(coordinates[0]);
        maker.WriteFloat(coordinates[1]);
    }
    for (const math3d::SVector4& colour : {multiplyColour, addColour}) {
        maker.WriteFloat(colour.x);
        maker.WriteFloat(colour.y);
        maker.WriteFloat(colour.z);
        maker.WriteFloat(colour.w);
    }
    maker.WriteFloat(alpha);
    maker.WriteFloat(meshValue);
    maker.WriteBool(show);
    maker.WriteBool(drawFlag);
    maker.WriteBool(boundsFlag);
    // A reserved byte. Restore reads it into a flag that it ignores, but it must stay to keep the
    // later values in place.
    maker.WriteChar(0);
    WriteInts(maker, drawSwitches);
    maker.WriteBool(timeScaled);
    maker.WriteFloat(reservedValue);
    WritePlayState(maker, motionState);
    WritePlayState(maker, nextMotionState);
    // The names come from the slots; a missing slot is written as an empty text, which Restore
    // takes as no motion to set.
    maker.WriteString(motionSlot_ ? motionSlot_->GetName() : std::string());
    maker.WriteString(nextMotionSlot_ ? nextMotionSlot_->GetName() : std::string());
    maker.WriteBool(blend);
    maker.WriteFloat(blendWeight);
    WriteInts(maker, targets);
    maker.WriteFloat(frameRate);
    maker.WriteInt(static_cast<int32_t>(billboardFrameCount));
    const bool hasLightParams = !lightParams_.IsEmpty();
    maker.WriteBool(hasLightParams);
    if (hasLightParams) {
        lightParams_.Visit([&maker](const CLightParamList* list) {
            if (list != nullptr) {
                list->Write(maker);
            }
        });
    }
    maker.WriteInt(static_cast<int32_t>(lines.size()));
    for (const SLineVertexPair& line : lines) {
        WriteVector3(maker, line.point0);
        maker.WriteInt(static_cast<int32_t>(line.colour0));
        WriteVector3(maker, line.point1);
        maker.WriteInt(static_cast<int32_t>(line.colour1));
    }
    maker.WriteFloat(GetBoundingMargin());
    maker.WriteBool(threaded_);
    maker.WriteBool(userFlag);
}

// Values go straight into the instance as they are read, so after a false return it can hold a mix
// of restored and earlier values. The three names wait in locals until the record has been read to
// its end.
bool CInstance::Restore(fileimage::CFileImageAnalyser& analyser, CTextureManager& textures,
                        CResourceManager& resources)
{
    CRecordReader in(analyser);
    std::string name;
    std::string motion;
    std::string nextMotion;
    math3d::SVector3 position;
    uint32_t count = 0;
    if (!in.UInt(kind) || !in.String(name) || !in.Vector3(position)) {
        return false;
    }
    {
        thread::CCriticalLock lock(position_.Section());
        position_.Value() = position;
    }
    if (!in.Floats(rotation.data(), rotation.size())) {
        return false;
    }
    // The record holds only the angles, so the rotation matrix has to be brought in line with them
    // here.
    UpdateRotationMatrix();
    if (!in.Floats(scale.data(), scale.size()) || !in.Count(count, 12)) {
        return false;
    }
    // The count comes from the record, so the result may have other than the default four corners.
    cornerOffsets.resize(count);
    for (math3d::SVector3& offset : cornerOffsets) {
        if (!in.Vector3(offset)) {
            return false;
        }
    }
    if (!in.Count(count, 8)) {
        return false;
    }
    cornerTexCoords.resize(count);
    for (auto& coordinates : cornerTexCoords) {
        if (!in.Floats(coordinates.data(), coordinates.size())) {
            return false;
        }
    }
    for (math3d::SVector4* colour : {&multiplyColour, &addColour}) {
        if (!in.Float(colour->x) || !in.Float(colour->y) || !in.Float(colour->z) || !in.Float(colour->w)) {
            return false;
        }
    }
    bool reservedFlag = false;
    // The order of the operands is the order of the record, and the chain stops at the first
    // failed read.
    if (!in.Float(alpha) || !in.Float(meshValue) || !in.Bool(show) || !in.Bool(drawFlag) ||
        !in.Bool(boundsFlag) || !in.Bool(reservedFlag) || !in.Ints(drawSwitches) || !in.Bool(timeScaled) ||
        !in.Float(reservedValue) || !in.PlayState(motionState) || !in.PlayState(nextMotionState) ||
        !in.String(motion) || !in.String(nextMotion) || !in.Bool(blend) || !in.Float(blendWeight) ||
        !in.Ints(targets) || !in.Float(frameRate) || !in.UInt(billboardFrameCount)) {
        return false;
    }
    bool hasLightParams = false;
    if (!in.Bool(hasLightParams)) {
        return false;
    }
    if (hasLightParams) {
        // Must run before the visit, whose lambda reads into the list without testing it for null.
        EnsureLightParams();
        bool read = false;
        lightParams_.Visit([&read, &analyser](CLightParamList* list) { read = list->Read(analyser); });
        if (!read) {
            return false;
        }
    }
    lines.clear();
    if (!in.UInt(count)) {
        return false;
    }
    // A count with its top bit set is negative as the int that Save writes; it is taken as no
    // lines, and reading goes on with the margin. For other counts the bytes left are tested
    // before the resize: 3 lines need 96.
    if ((count & 0x80000000u) == 0 && count > 0) {
        if (static_cast<uint64_t>(count) * kLineRecordSize > analyser.GetRemaining()) {
            return false;
        }
        lines.resize(count);
        for (SLineVertexPair& line : lines) {
            if (!in.Vector3(line.point0) || !in.UInt(line.colour0) || !in.Vector3(line.point1) ||
                !in.UInt(line.colour1)) {
                return false;
            }
        }
    }
    float margin = 0.0f;
    bool threaded = false;
    if (!in.Float(margin) || !in.Bool(threaded) || !in.Bool(userFlag)) {
        return false;
    }
    SetBoundingMargin(margin);
    // With threading off, Load and the motion calls run on this thread and return their real
    // results, and the motions are set only after the load has ended. The record's own flag is put
    // in at the end.
    threaded_ = false;
    if (!Load(name, textures, resources)) {
        return false;
    }
    // When the load leaves an empty name, there is nothing for the motions to act on, so both are
    // skipped.
    if (!name_.empty()) {
        if (!motion.empty() && !SetMotion(motion, resources)) {
            return false;
        }
        if (!nextMotion.empty() && !SetNextMotion(nextMotion, resources)) {
            return false;
        }
    }
    // Set again because loading a model replaces the margin along with the poly data.
    SetBoundingMargin(margin);
    threaded_ = threaded;
    return true;
}

void CInstanceList::Save(fileimage::CFileImageMaker& maker) const
{
    // Empty slots are written too, so that numbers survive a restore: instances in slots 0 and 2
    // give the count 3, then 1 and the first record, 0, 1 and the second record, and the threaded
    // flag.
    maker.WriteInt(static_cast<int32_t>(slots_.size()));
    for (const std::shared_ptr<CInstance>& instance : slots_) {
        maker.WriteChar(instance ? 1 : 0);
        if (instance) {
            instance->Save(maker);
        }
    }
    maker.WriteBool(threaded_);
}

bool CInstanceList::Restore(fileimage::CFileImageAnalyser& analyser, ICollisionWorld* collision,
                            CTextureManager& textures, CResourceManager& resources)
{
    uint32_t count = 0;
    if (!analyser.ReadUInt(count)) {
        return false;
    }
    if ((count & 0x80000000u) != 0) {
        // Never written: read as a list without slots.
        count = 0;
    }
    // One byte per slot and the closing threaded flag must still be there.
    if (static_cast<uint64_t>(count) + 1 > analyser.GetRemaining()) {
        return false;
    }
    // Instances beyond the new count are dropped from the list; those within it stay for the loop
    // below to reuse or reset.
    slots_.resize(count);
    for (std::shared_ptr<CInstance>& slot : slots_) {
        uint8_t present = 0;
        if (!analyser.ReadChar(present)) {
            return false;
        }
        if (present != 1) {
            slot.reset();
            continue;
        }
        // An instance already in the slot is restored in place and keeps the collision world it
        // was made with; the one passed in serves new instances only.
        if (!slot) {
            slot = MakeInstance(collision);
        }
        if (!slot->Restore(analyser, textures, resources)) {
            return false;
        }
    }
    bool threaded = false;
    if (!analyser.ReadBool(threaded)) {
        return false;
    }
    // Assigned directly rather than through SetThreaded, which would overwrite the flags the
    // instances have just restored for themselves.
    threaded_ = threaded;
    return true;
}

}  // namespace lumboengine
