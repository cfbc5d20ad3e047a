// A particle effect as its definition data describe it: named emitters, each with
// its spawn, motion and appearance values and eleven key lists that animate it.
// The definition is read once and shared by every instance that shows the effect;
// the simulation only reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ex_reader.h"
#include "base/interface.h"
#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "base/memory.h"
#include "engine3d/core/cubic_bezier.h"

namespace lumboengine {

// A value drawn once per particle at its start and once at its end (used for the
// whole life when `animate` is off).
struct SParticleRandomRange {
    float start = 0.0f;
    float startSpread = 0.0f;
    float end = 0.0f;
    float endSpread = 0.0f;
    bool animate = true;
};

// A value drawn once per particle: base + (u - 0.5) x spread.
struct SParticleRandomValue {
    float base = 0.0f;
    float spread = 0.0f;
};

// An easing curve from (0, 0) to (1, 1); all four values 0 means none is set.
struct SBezierCurve : SBezierControlPoints {
    bool IsSet() const { return x1 != 0.0f || y1 != 0.0f || x2 != 0.0f || y2 != 0.0f; }
    // y for x in 0 to 1; x itself when no curve is set.
    float Apply(float x) const { return SolveCubicBezier(*this, x); }
};

// Key rows. A key's type chooses how the span up to the next key is filled.
struct SParticlePositionKey {
    int32_t frame = 0;
    int32_t type = 0;
    // x, y, z, spawn offset distance, spawn offset angle (degrees).
    float values[5] = {};
};

struct SParticleScalarKey {
    int32_t frame = 0;
    int32_t type = 0;
    float value = 0.0f;
};

struct SParticleRotationKey {
    int32_t frame = 0;
    int32_t type = 0;
    // Degrees about X, Y and Z.
    float angles[3] = {};
};

struct SParticleColorKey {
    int32_t frame = 0;
    int32_t type = 0;
    // Red, green, blue; alpha is always 1.0.
    float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// The eleven key lists, in switch order.
enum EParticleList {
    kListPosition,
    kListSize,
    kListXSize,
    kListYSize,
    kListZSize,
    kListRotation,
    kListAlpha,
    kListMultiplyColour,
    kListAddColour,
    kListParticleMultiplyColour,
    kListParticleAddColour,
    kParticleListCount
};

// Emitter kinds.
enum EEmitterKind {
    kEmitterBillboard = 0,
    kEmitterModel = 1,
    kEmitterReference = 2,
    kEmitterBoneDriver = 3,
    kEmitterCamera = 4,
    kEmitterHidden = 5,
    kEmitterFolder = 6,
};

// A position result: x, y, z, spawn offset distance, spawn offset angle.
struct SParticlePosition {
    float values[5] = {};
};

// One emitter. Copied whole into every particle it spawns.
class CParticleEmitter {
public:
    // A record not read from data: numbers, switches and flags 0, strings and
    // lists empty, the seven animate flags on.
    CParticleEmitter();

    // Reads every key of the emitter's node (missing keys keep their defaults)
    // and turns the eleven list switches on.
    void Read(IEXTreeReader* node);

    // (first, last) frame this emitter shows anything in.
    std::pair<int32_t, int32_t> GetFrameRange() const;
    // The frame of the first or last position key; 0 without keys.
    int32_t GetFirstKeyFrame() const;
    int32_t GetLastKeyFrame() const;

    // Evaluations at a frame; each list counts as empty while its switch is off.
    SParticlePosition GetPositionAt(float frame) const;
    // The unit direction of the path around the frame; zero where it stands still.
    math3d::SVector3 GetPathDirectionAt(float frame) const;
    math3d::SQuaternion GetRotationAt(float frame) const;
    float GetSizeScaleAt(float frame) const;
    float GetXSizeScaleAt(float frame) const;
    float GetYSizeScaleAt(float frame) const;
    float GetZSizeScaleAt(float frame) const;
    // The emitter's multiply and add colour and alpha (applied to its particles as a whole).
    math3d::SVector4 GetMultiplyColourAt(float frame) const;
    math3d::SVector4 GetAddColourAt(float frame) const;
    float GetAlphaAt(float frame) const;
    // The colours each particle takes over its own life.
    math3d::SVector4 GetParticleMultiplyColourAt(float frame) const;
    math3d::SVector4 GetParticleAddColourAt(float frame) const;

    // A switch that is off makes its list evaluate as empty; the keys stay.
    bool IsListOn(int list) const { return list >= 0 && list < kParticleListCount && listSwitches[list]; }
    // Indexes outside 0-10 are ignored.
    void SetListSwitch(int list, bool on);

    int32_t number = 0;
    int32_t kind = 0;
    std::string name;
    int32_t moveType = 0;
    int32_t spawnPositionType = 0;
    float spawnRange[3] = {};
    int32_t count = 0;
    int32_t spawnRandomType = 0;
    int32_t lifetime[2] = {};
    SParticleRandomRange size;
    SParticleRandomRange xSize;
    SParticleRandomRange ySize;
    SParticleRandomRange zSize;
    SParticleRandomValue offsetX;
    SParticleRandomValue offsetY;
    SParticleRandomValue offsetZ;
    int32_t directionType = 0;
    float direction[3] = {};
    float directionAngle = 0.0f;
    float directionAngleZScale = 0.0f;
    int32_t goalType = 0;
    std::string goalEmitterName;
    float goalInfluence = 0.0f;
    int32_t attitudeType = 0;
    std::string targetName;
    int32_t emitterLinkType = 0;
    SParticleRandomValue speed;
    SParticleRandomValue acceleration;
    SParticleRandomValue moveDistance;
    SParticleRandomValue moveCurveExponent;
    SBezierCurve moveCurve;
    bool freeFall = false;
    float mass = 0.0f;
    float airResistance = 0.0f;
    SParticleRandomRange xRotation;
    SParticleRandomRange yRotation;
    SParticleRandomRange zRotation;
    SBezierCurve xRotationCurve;
    SBezierCurve yRotationCurve;
    SBezierCurve zRotationCurve;
    SParticleRandomValue alphaFadeIn;
    SParticleRandomValue alphaFadeOut;
    int32_t blendType = 0;
    bool shadowDraw = false;
    bool shadowCast = false;
    std::string texture;
    std::string polygon;
    std::string motion;
    std::string referenceBone;
    std::string referenceEmitter;
    bool listSwitches[kParticleListCount] = {};
    std::vector<SParticlePositionKey> positionList;
    std::vector<SParticleScalarKey> sizeList;
    std::vector<SParticleScalarKey> xSizeList;
    std::vector<SParticleScalarKey> ySizeList;
    std::vector<SParticleScalarKey> zSizeList;
    std::vector<SParticleRotationKey> rotationList;
    std::vector<SParticleScalarKey> alphaList;
    std::vector<SParticleColorKey> multiplyColourList;
    std::vector<SParticleColorKey> addColourList;
    std::vector<SParticleColorKey> particleMultiplyColourList;
    std::vector<SParticleColorKey> particleAddColourList;
    bool softFogEdge = false;
    int32_t loopCopyCount = 0;
    bool independentAfterSpawn = false;
    int32_t randomSeed = 0;
    bool shown = false;
    int32_t parentFolder = 0;
    bool showEmitter = false;
    bool showParticles = false;
};

class CParticleEffect {
public:
    explicit CParticleEffect(std::string name);
    CParticleEffect(const CParticleEffect&) = delete;
    CParticleEffect& operator=(const CParticleEffect&) = delete;

    // Replaces the loop frames and the emitters by those of the definition tree and
    // drops the sound. False when an emitter node's name does not begin with a
    // number: the emitters read before it stay, and the revision is not raised.
    bool Read(IEXTreeReader* tree);

    // Null outside 0 to count - 1.
    const CParticleEmitter* GetEmitter(int index) const;
    // A writable emitter for the script library, which may change its list
    // switches and debug flags; raises the revision. Null outside the range.
    CParticleEmitter* GetWritableEmitter(int index);
    int GetEmitterCount() const { return static_cast<int>(emitters_.size()); }
    // The first emitter of that name, or -1.
    int FindEmitter(const std::string& name) const;
    // The first emitter of that number, or -1.
    int FindEmitterByNumber(int32_t number) const;
    // One above the largest number (counted from 0), 1 for an empty effect.
    int32_t GetNewEmitterNumber() const;
    // Shown when the emitter and every folder above it are shown. A chain of
    // folders that loops answers false once it has taken as many steps as there
    // are emitters.
    bool IsEmitterShown(int index) const;
    // (first, last) frame of the whole effect; (0, 0) without emitters.
    std::pair<int32_t, int32_t> GetFrameRange() const;

    int32_t GetRevision() const { return revision_; }
    int32_t GetLoopStartFrame() const { return loopStart_; }
    int32_t GetLoopEndFrame() const { return loopEnd_; }
    const std::string& GetName() const { return name_; }

    // The effect's sound (a wave file's bytes), attached after reading; may be empty.
    void SetSound(common::CInterfacePtr<IMemory> sound) { sound_ = std::move(sound); }
    IMemory* GetSound() const { return sound_.Get(); }

private:
    int32_t revision_ = 0;
    std::vector<CParticleEmitter> emitters_;
    int32_t loopStart_ = -1;
    int32_t loopEnd_ = -1;
    common::CInterfacePtr<IMemory> sound_;
    std::string name_;
};

// The effect the resource manager makes for a name: read from its definition
// entry, or left empty when there is none; null when the entry does not read.
std::shared_ptr<CParticleEffect> MakeParticleEffect(const std::string& name, IEXTreeReader* definition);

}  // namespace lumboengine
