/*
 * Exercises CSkeleton from loading a parent table and its bone file, through posing and blending
 * by motions, to stepping swing bones. Tests build a model from a parent list, load it, usually
 * with bone files held in memory, then change or step the bones and compare them with numbers
 * worked out on the spot. The save test goes through a real temporary folder, and the last test
 * passes model and motion bytes through their writers and readers. World matrices do not follow a
 * directly edited bone by themselves: UpdateMatrices, ApplyMotion or Settle has to run before
 * positions are read.
 */
#include "engine3d/models/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine3d/core/geometry3d.h"
#include "engine3d/models/memory_bone_files.h"
#include "engine3d/models/mot_file.h"
#include "engine3d/models/pol_file.h"
#include "modelpack/model_writer.h"
#include "support/unique_name.h"

namespace {

using bonetest::CMemoryBoneFiles;
using lumboengine::CSkeleton;
using lumboengine::ISkeletonMotion;
using lumboengine::SBoneLink;
using lumboengine::SSkeletonKey;
using lumboengine::SSkeletonModel;
using lumboengine::TranslationOf;
using math3d::SMatrix44;
using math3d::SQuaternion;
using math3d::SVector3;

// A motion of fixed keys per whole frame, and a recognisable blend.
class CFakeMotion : public ISkeletonMotion {
public:
    // The frame is cut to a whole number and held inside the list: with two frames, 1.9 gives
    // frame 1, 7 gives frame 1 and -3 gives frame 0.
    std::vector<SSkeletonKey> GetPose(float frame) const override
    {
        const auto at = static_cast<size_t>(std::max(0.0f, frame));
        // The empty check has to come first, because frames.size() - 1 would wrap round to the
        // largest size_t when there are no frames.
        return frames.empty() ? std::vector<SSkeletonKey>{} : frames[std::min(at, frames.size() - 1)];
    }
    // Ignores the keys and the other motion. Each matrix carries the two frames and the weight as
    // its translation, so a test can tell from the result which arguments arrived; frame 0 only
    // decides how many matrices there are.
    void ComputeBlendedBoneMatrices(float frame, const ISkeletonMotion&, float otherFrame, float weight,
                                    std::vector<SMatrix44>& matrices) const override
    {
        matrices.assign(frames.empty() ? 0 : frames[0].size(),
                        SMatrix44::Translation(frame, otherFrame, weight));
    }
    std::vector<std::vector<SSkeletonKey>> frames;
};

// Parents are table positions, with -1 for a root. The fixed path matters as much as the parents,
// since the skeleton derives its bone file's path from it.
SSkeletonModel Model(std::vector<int32_t> parents)
{
    return {std::move(parents), "chara\\hero.pol"};
}

// Has to stay the path in Model with the extension changed, or the in-memory files stored under it
// are not the ones Load asks for.
constexpr const char* kBonePath = "chara\\hero.bone";

// Default settings for the given number of bones and no links; tests then change just the fields
// they are about.
modelpack::SBoneFile Settings(size_t bones)
{
    modelpack::SBoneFile file;
    file.settings.resize(bones);
    return file;
}

// Compares each component separately. A NaN component makes its comparison false, so a broken
// position fails instead of slipping through.
bool Near(const SVector3& a, const SVector3& b, float tolerance = 1e-4f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

// Previous positions where the matrices put the bones, as after a settled step.
void Settle(CSkeleton& skeleton)
{
    // Has to run before the loop, which copies the translation of each bone's world matrix.
    skeleton.UpdateMatrices();
    for (lumboengine::SSkeletonBone& bone : skeleton.bones) {
        bone.previousWorldPosition = TranslationOf(bone.world);
    }
}

// Load checks the whole parent table before it touches the bone file: a refused model leaves no
// bones and no path asked for.
TEST(SkeletonTest, LoadRefusesParentsOutsideTheTableAndChainsThatComeBack)
{
    struct SCase {
        const char* name;
        std::vector<int32_t> parents;
        bool loads;
    };
    // With n bones a parent may be -1 or 0 to n - 1, and following parents must end at -1. In the
    // last case bone 0 is a proper root, yet bones 1, 3 and 2 lead back to 1, so finding a root
    // somewhere is not enough.
    const SCase cases[] = {
        {"roots and children", {-1, 0, 1, 0}, true},
        {"no bones", {}, true},
        {"parent past the table", {-1, 2}, false},
        {"parent below -1", {-1, -2}, false},
        {"own parent", {-1, 1}, false},
        {"each other's parent", {2, -1, 0}, false},
        {"a ring of three below a root", {-1, 3, 1, 2}, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryBoneFiles files;
        CSkeleton skeleton;
        const SSkeletonModel model = Model(c.parents);
        EXPECT_EQ(skeleton.Load(&model, files), c.loads);
        if (!c.loads) {
            EXPECT_TRUE(skeleton.bones.empty());
            EXPECT_TRUE(files.asked.empty());
        }
    }
    CSkeleton skeleton;
    CMemoryBoneFiles files;
    EXPECT_FALSE(skeleton.Load(nullptr, files));
}

TEST(SkeletonTest, HierarchyOrderPutsEveryBoneAfterItsAncestors)
{
    // Numbered so that table order is no help: bone 0 is the deepest, with the ancestors 5, 1, 3,
    // 6 and 2 in that order.
    const std::vector<int32_t> parents = {5, 3, -1, 6, 2, 1, 2, -1, 7};
    CMemoryBoneFiles files;
    CSkeleton skeleton;
    const SSkeletonModel model = Model(parents);
    ASSERT_TRUE(skeleton.Load(&model, files));
    ASSERT_EQ(skeleton.hierarchyOrder.size(), parents.size());
    // The inverse of hierarchyOrder: place[bone] is where the bone stands in it. A -1 left over
    // means the bone is missing, and as the sizes are equal, no bone missing also means none is
    // listed twice.
    std::vector<int32_t> place(parents.size(), -1);
    for (size_t i = 0; i < skeleton.hierarchyOrder.size(); ++i) {
        place[static_cast<size_t>(skeleton.hierarchyOrder[i])] = static_cast<int32_t>(i);
    }
    for (size_t bone = 0; bone < parents.size(); ++bone) {
        ASSERT_NE(place[bone], -1);
        // Climbs through all ancestors, not just the direct parent. The loop ends because Load has
        // already refused tables with rings.
        for (int32_t up = parents[bone]; up != -1; up = parents[static_cast<size_t>(up)]) {
            EXPECT_LT(place[static_cast<size_t>(up)], place[bone]) << bone << " after " << up;
        }
    }
}

// A chain of bones numbered from the root down (parent = number - 1) or from
// the tip up (parent = number + 1); the order must run from the root to the tip
// whatever its length. A chain long enough that walking every bone up to the
// root would not end within the test's time guard.
TEST(SkeletonDeepChain, ALongChainLoadsAndSortsAsAShortOneDoes)
{
    for (const int32_t length : {3, 200000}) {
        for (const bool rootFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << length << (rootFirst ? " root first" : " tip first"));
            std::vector<int32_t> parents(static_cast<size_t>(length));
            for (int32_t i = 0; i < length; ++i) {
                // For length 3 this gives {-1, 0, 1} root first and {1, 2, -1} tip first.
                parents[static_cast<size_t>(i)] = rootFirst ? i - 1 : (i + 1 < length ? i + 1 : -1);
            }
            CMemoryBoneFiles files;
            CSkeleton skeleton;
            const SSkeletonModel model = Model(parents);
            ASSERT_TRUE(skeleton.Load(&model, files));
            ASSERT_EQ(skeleton.hierarchyOrder.size(), parents.size());
            for (int32_t k = 0; k < length; ++k) {
                const int32_t expected = rootFirst ? k : length - 1 - k;
                // An assertion that stops the test, so one wrong order does not print up to 200000
                // failures.
                ASSERT_EQ(skeleton.hierarchyOrder[static_cast<size_t>(k)], expected) << k;
            }
            // The same chain closed into a ring at its root is refused.
            parents[static_cast<size_t>(rootFirst ? 0 : length - 1)] = rootFirst ? length - 1 : 0;
            // For length 3 the ring is {2, 0, 1} root first and {1, 2, 0} tip first. It goes into
            // the skeleton that has just loaded the open chain, so the refusal must also clear the
            // bones of the earlier load.
            const SSkeletonModel ring = Model(parents);
            EXPECT_FALSE(skeleton.Load(&ring, files));
            EXPECT_TRUE(skeleton.bones.empty());
        }
    }
}

// Bones of equal depth keep their table order, as the sort by depth has it.
TEST(SkeletonDeepChain, BonesOfOneDepthKeepTheirTableOrder)
{
    // Roots 2 and 7; depth 1: 4, 6, 8; depth 2: 3; depth 3: 1; depth 4: 5; depth 5: 0.
    const std::vector<int32_t> parents = {5, 3, -1, 6, 2, 1, 2, -1, 7};
    CMemoryBoneFiles files;
    CSkeleton skeleton;
    const SSkeletonModel model = Model(parents);
    ASSERT_TRUE(skeleton.Load(&model, files));
    // Pins the one exact order, where the ancestor test above accepts any order with parents
    // first: 4, 6 and 8 share depth 1 and stay ascending.
    EXPECT_EQ(skeleton.hierarchyOrder, (std::vector<int32_t>{2, 7, 4, 6, 8, 3, 1, 5, 0}));
}

TEST(SkeletonTest, LoadReadsTheBoneFileBesideTheModel)
{
    CMemoryBoneFiles files;
    modelpack::SBoneFile file = Settings(2);
    file.settings[1].swing = 1;
    file.settings[1].mass = 3.0f;
    file.links.resize(1);
    file.links[0].bone = 1;
    files.files[kBonePath] = modelpack::WriteBone(file);
    CSkeleton skeleton;
    const SSkeletonModel model = Model({-1, 0});
    ASSERT_TRUE(skeleton.Load(&model, files));
    EXPECT_EQ(skeleton.boneFilePath, kBonePath);
    EXPECT_TRUE(skeleton.hasSwingBones);
    EXPECT_EQ(skeleton.bones[1].settings.mass, 3.0f);
    EXPECT_EQ(skeleton.links.size(), 1u);

    // A missing or empty file leaves the defaults; a damaged one fails and keeps what it read.
    files.files[kBonePath] = {};
    // Loading again into the same skeleton has to drop the swing flag and the links of the first
    // load, not merely succeed.
    ASSERT_TRUE(skeleton.Load(&model, files));
    EXPECT_FALSE(skeleton.hasSwingBones);
    EXPECT_TRUE(skeleton.links.empty());
    files.files.clear();
    ASSERT_TRUE(skeleton.Load(&model, files));
    std::vector<uint8_t> cut = modelpack::WriteBone(file);
    // Cuts the file to 116 bytes, a point where bone 1's settings can still be read but the link
    // cannot, as the checks below require.
    cut.resize(12 + 80 + 4 + 20);
    files.files[kBonePath] = cut;
    EXPECT_FALSE(skeleton.Load(&model, files));
    EXPECT_EQ(skeleton.bones[1].settings.mass, 3.0f);
    EXPECT_TRUE(skeleton.links.empty());
}

// A round trip over the disk: the Load without a file source and Save work on real files, hence
// the uniquely named folder that is removed at the end.
TEST(SkeletonTest, SaveWritesWhatLoadReads)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_skeleton");
    std::filesystem::create_directories(folder);
    std::string engineFolder = folder.string();
    // Gives the skeleton a path with backslashes only, like the other model paths here, even where
    // the platform's temporary path uses slashes.
    for (char& c : engineFolder) {
        c = c == '/' ? '\\' : c;
    }
    modelpack::SBoneFile file = Settings(3);
    file.settings[2] = {1, {-5, -6, -7}, {5, 6, 7}, 0.1f, 0.0f, 0.9f};
    modelpack::SBoneLink link;
    link.offset = {0.5f, 0, 0};
    link.extra = {1, 2, 3};
    link.radius = 0.25f;
    link.bone = 42;  // outside the table: kept for the file
    // Unsorted and with a duplicate on purpose: after loading, the list is expected as {0, 2}.
    link.bones = {2, 0, 2};
    file.links = {link, link};
    file.links[1].type = 1;
    const std::string model = engineFolder + "\\hero.pol";
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Load opens the file. Both WriteBone results also live until then, which keeps the
        // data pointer valid during the write.
        std::ofstream(folder / "hero.bone", std::ios::binary)
            .write(reinterpret_cast<const char*>(modelpack::WriteBone(file).data()),
                   static_cast<std::streamsize>(modelpack::WriteBone(file).size()));
    }
    CSkeleton skeleton;
    const SSkeletonModel source{{-1, 0, 1}, model};
    ASSERT_TRUE(skeleton.Load(&source));
    EXPECT_EQ(skeleton.links[0].bones, (std::vector<int32_t>{0, 2}));
    // Changed after loading, so Save passes only if it writes the skeleton's present state and not
    // the bytes it once read.
    skeleton.bones[0].settings.drag = 0.125f;
    ASSERT_TRUE(skeleton.Save());

    CSkeleton again;
    ASSERT_TRUE(again.Load(&source));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again.bones[i].settings, skeleton.bones[i].settings) << i;
    }
    EXPECT_EQ(again.bones[0].settings.drag, 0.125f);
    // Covers the link to bone 42 as well: an index outside the table must survive loading and
    // saving unchanged.
    EXPECT_EQ(again.links, skeleton.links);
    std::filesystem::remove_all(folder);
}

TEST(SkeletonTest, WorldMatricesChainScaleRotationPositionOffsetAndParent)
{
    CMemoryBoneFiles files;
    CSkeleton skeleton;
    const SSkeletonModel model = Model({-1, 0});
    ASSERT_TRUE(skeleton.Load(&model, files));
    // The root turns a quarter about Y and stands at (0, 0, 5).
    skeleton.bones[0].rotation = SQuaternion::FromEulerDegrees({0, 90, 0});
    skeleton.bones[0].position = {0, 0, 5};
    skeleton.bones[1].position = {1, 0, 0};
    skeleton.bones[1].offset = {0, 2, 0};
    skeleton.bones[1].scale = {2, 2, 2};
    skeleton.UpdateMatrices();
    ASSERT_EQ(skeleton.boneMatrices.size(), 2u);
    // The child's (1, 2, 0) is turned by the root's quarter: x goes to -z.
    EXPECT_TRUE(Near(TranslationOf(skeleton.boneMatrices[1]), {0, 2, 4}));
    // The scale acts before the translation: (1, 0, 0) doubles to (2, 0, 0), moves by (1, 2, 0) to
    // (3, 2, 0), turns to (0, 2, -3) and ends at (0, 2, 2) with the root's 5.
    const SVector3 tip = SVector3{1, 0, 0}.Transform(skeleton.boneMatrices[1]);
    EXPECT_TRUE(Near(tip, {0, 2, 2}));

    // Clears the offset but keeps the position, so the child's (1, 0, 0) remains and lands at (0,
    // 0, 5 - 1).
    skeleton.ResetOffsets();
    skeleton.UpdateMatrices();
    EXPECT_TRUE(Near(TranslationOf(skeleton.boneMatrices[1]), {0, 0, 4}));
}

TEST(SkeletonTest, ApplyMotionTakesTheFirstFrameOnceAndPosesOnlyBonesThatDoNotSwing)
{
    CMemoryBoneFiles files;
    modelpack::SBoneFile file = Settings(2);
    file.settings[1].swing = 1;
    // Without mass there is no gravity, so the step that ApplyMotion runs does not disturb the
    // expected position.
    file.settings[1].mass = 0.0f;
    files.files[kBonePath] = modelpack::WriteBone(file);
    CSkeleton skeleton;
    const SSkeletonModel model = Model({-1, 0});
    ASSERT_TRUE(skeleton.Load(&model, files));
    CFakeMotion motion;
    // Two frames of two keys, root then child: the child is at x = 1 in frame 0 and x = 3 in frame
    // 1, which shows which frame a bone was posed from.
    motion.frames = {{{{}, {0, 1, 0}}, {{}, {1, 0, 0}}}, {{{}, {0, 2, 0}}, {{}, {3, 0, 0}}}};
    // The first motion gives frame 0 to all bones, then the requested frame 1 to those that do not
    // swing. The child therefore stands at the root's (0, 2, 0) plus its own (1, 0, 0).
    skeleton.ApplyMotion(1.0f, &motion, 33.0f);
    EXPECT_TRUE(skeleton.posed);
    EXPECT_TRUE(Near(skeleton.bones[0].position, {0, 2, 0}));
    // The swing bone kept frame 0's place.
    EXPECT_TRUE(Near(skeleton.bones[1].position, {1, 0, 0}));
    EXPECT_TRUE(Near(TranslationOf(skeleton.boneMatrices[1]), {1, 2, 0}));

    // A pose of another length is not copied.
    CFakeMotion shorter;
    // One key for a skeleton of two bones.
    shorter.frames = {{{{}, {9, 9, 9}}}};
    skeleton.ApplyMotion(0.0f, &shorter, 33.0f);
    EXPECT_TRUE(Near(skeleton.bones[0].position, {0, 2, 0}));
    CSkeleton fresh;
    ASSERT_TRUE(fresh.Load(&model, files));
    fresh.ApplyMotion(0.0f, &shorter, 33.0f);
    // A pose that does not fit must not use up the first posing, so the flag stays false.
    EXPECT_FALSE(fresh.posed);
}

TEST(SkeletonTest, ApplyBlendWritesTheBlendOnlyWithBothMotions)
{
    CMemoryBoneFiles files;
    CSkeleton skeleton;
    const SSkeletonModel model = Model({-1, 0});
    ASSERT_TRUE(skeleton.Load(&model, files));
    CFakeMotion a;
    a.frames = {{{{}, {0, 1, 0}}, {{}, {1, 0, 0}}}};
    skeleton.UpdateMatrices();
    // Kept to show that a call with either motion missing leaves the matrices exactly as they
    // were.
    const std::vector<SMatrix44> before = skeleton.boneMatrices;
    skeleton.ApplyBlend(2.0f, &a, nullptr, 3.0f, 0.5f);
    EXPECT_EQ(skeleton.boneMatrices, before);
    skeleton.ApplyBlend(2.0f, nullptr, &a, 3.0f, 0.5f);
    EXPECT_EQ(skeleton.boneMatrices, before);
    skeleton.ApplyBlend(2.0f, &a, &a, 3.0f, 0.5f);
    ASSERT_EQ(skeleton.boneMatrices.size(), 2u);
    EXPECT_EQ(skeleton.boneMatrices[1], SMatrix44::Translation(2.0f, 3.0f, 0.5f));
    // The bones themselves only took the first pose.
    EXPECT_TRUE(Near(skeleton.bones[0].position, {0, 1, 0}));
    // The blend goes straight into boneMatrices. World still holds what UpdateMatrices computed
    // before the root took its position (0, 1, 0).
    EXPECT_EQ(skeleton.bones[0].world, SMatrix44::Identity());
}

// A root that does not swing, a swinging joint at the origin and a swinging tip one unit along x.
struct SChain {
    CMemoryBoneFiles files;
    CSkeleton skeleton;
    SSkeletonModel model = Model({-1, 0, 1});

    explicit SChain(const modelpack::SBoneFile& file)
    {
        files.files[kBonePath] = modelpack::WriteBone(file);
        // A non-fatal check because googletest's fatal assertions return from the function, which
        // a constructor does not allow.
        EXPECT_TRUE(skeleton.Load(&model, files));
        // Set after loading, as the model gives only parents. Settle then has to follow, so that
        // the first step does not see this placement as movement.
        skeleton.bones[2].position = {1, 0, 0};
        Settle(skeleton);
    }
    // Kept apart from the constructor so that a test can adjust masses, drags or limits before the
    // file is written and loaded.
    static modelpack::SBoneFile Swinging()
    {
        modelpack::SBoneFile file = Settings(3);
        file.settings[1].swing = 1;
        file.settings[2].swing = 1;
        return file;
    }
};

TEST(SwingBoneTest, GravityTurnsTheJointDownFivePassesOverAndLimitsClampIt)
{
    modelpack::SBoneFile file = SChain::Swinging();
    file.settings[1].drag = 0.0f;
    SChain chain(file);
    // From rest, gravity gives a speed of 9.8 x 0.1 = 0.98 and a drop of 0.98 x 0.1 = 0.098. The
    // empty pose leaves the bones' own placement in force.
    chain.skeleton.StepSwingBones(0.1f, {});
    chain.skeleton.UpdateMatrices();
    // The tip aimed 0.098 below itself; each of the five passes turns by that angle again.
    const float angle = 5.0f * std::atan2(0.098f, 1.0f);
    // Five turns of atan(0.098) make about 0.488 radians, or 28 degrees, so the tip is expected
    // near (0.883, -0.469, 0).
    EXPECT_TRUE(
        Near(TranslationOf(chain.skeleton.bones[2].world), {std::cos(angle), -std::sin(angle), 0}, 1e-3f));

    // Limits of zero clamp every solve back to no rotation.
    file.settings[1].minAngle = {0, 0, 0};
    file.settings[1].maxAngle = {0, 0, 0};
    SChain held(file);
    // Starts from a clear rotation, so ending at the identity proves the clamp worked and not that
    // nothing happened. The rotation was changed after the chain settled, hence the second Settle.
    held.skeleton.bones[1].rotation = SQuaternion::FromEulerDegrees({10, 20, 30});
    Settle(held.skeleton);
    held.skeleton.StepSwingBones(0.1f, {});
    const SQuaternion q = held.skeleton.bones[1].rotation;
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, 0.0f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
}

TEST(SwingBoneTest, MassAndDragShapeTheAcceleration)
{
    struct SCase {
        const char* name;
        float mass;
        float drag;
        float velocityY;
        float accelerationY;
    };
    // Acceleration is (mass x -9.8 - drag x velocity) / mass, and zero when there is no mass to
    // divide by. In the last case that is (-19.6 + 2) / 2 = -8.8.
    const SCase cases[] = {
        {"no mass: no acceleration", 0.0f, 0.5f, 0.0f, 0.0f},
        {"no drag: gravity only", 2.0f, 0.0f, -3.0f, -9.8f},
        {"drag against the velocity", 2.0f, 0.5f, -4.0f, (2.0f * -9.8f + 0.5f * 4.0f) / 2.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        modelpack::SBoneFile file = SChain::Swinging();
        file.settings[0].mass = c.mass;
        file.settings[0].drag = c.drag;
        SChain chain(file);
        // The root does not swing, so its velocity is not measured again after the step.
        chain.skeleton.bones[0].velocity = {0, c.velocityY, 0};
        chain.skeleton.StepSwingBones(0.5f, {});
        EXPECT_FLOAT_EQ(chain.skeleton.bones[0].acceleration.y, c.accelerationY);
        // The velocity advances by the new acceleration over the whole step: -4 - 8.8 x 0.5 = -8.4
        // in the last case.
        EXPECT_FLOAT_EQ(chain.skeleton.bones[0].velocity.y, c.velocityY + c.accelerationY * 0.5f);
    }
}

TEST(SwingBoneTest, NoElapsedTimeTakesThePoseAndLeavesTheSimulationAlone)
{
    SChain chain(SChain::Swinging());
    chain.skeleton.bones[2].velocity = {0, -1, 0};
    // Only the root may take its key; the sevens would show at once if a swinging bone were posed
    // too.
    const std::vector<SSkeletonKey> pose = {{{}, {0, 3, 0}}, {{}, {7, 7, 7}}, {{}, {7, 7, 7}}};
    // NaN belongs here because it is neither below, equal to nor above zero, so a plain dt <= 0
    // check would let it through to the simulation.
    for (float dt : {0.0f, -0.5f, std::nanf("")}) {
        SCOPED_TRACE(dt);
        chain.skeleton.StepSwingBones(dt, pose);
        EXPECT_TRUE(Near(chain.skeleton.bones[0].position, {0, 3, 0}));
        EXPECT_TRUE(Near(chain.skeleton.bones[2].position, {1, 0, 0}));
        EXPECT_EQ(chain.skeleton.bones[2].velocity, (SVector3{0, -1, 0}));
        EXPECT_EQ(chain.skeleton.bones[1].rotation, (SQuaternion{0, 0, 0, 1}));
    }
    chain.skeleton.ApplyMotion(0.0f, nullptr, 0.0f);
    for (const SMatrix44& m : chain.skeleton.boneMatrices) {
        for (float v : m.m) {
            // A division by the zero time, or a NaN kept from the steps above, would surface here
            // as a matrix element that is not finite.
            EXPECT_TRUE(std::isfinite(v));
        }
    }
}

// Two spheres of radius 0.5: one on the tip at (1, 0, 0), the second on the
// root, placed by its offset 0.8 below the tip.
modelpack::SBoneFile Colliding(int32_t secondType, int32_t secondBone)
{
    modelpack::SBoneFile file = SChain::Swinging();
    for (auto& s : file.settings) {
        s.mass = 0.0f;  // no gravity: only the collision moves anything
    }
    modelpack::SBoneLink tip;
    tip.bone = 2;
    tip.radius = 0.5f;
    modelpack::SBoneLink below;
    below.type = secondType;
    below.bone = secondBone;
    // The root is at the origin, so this is also the sphere's world centre. The centres are 0.8
    // apart and the radii add up to 1.0, which leaves an overlap of 0.2.
    below.offset = {1.0f, -0.8f, 0.0f};
    below.radius = 0.5f;
    file.links = {tip, below};
    return file;
}

TEST(SwingBoneTest, TouchingLinksPushTheFirstBoneAwayFromTheSecond)
{
    SChain chain(Colliding(0, 0));
    // A copy taken before the step. Solving the expected push on it directly gives the rotation
    // that the collision has to reproduce exactly.
    CSkeleton expected = chain.skeleton;
    // The push: from the second centre (1, -0.8, 0) to the first (1, 0, 0), 0.2 long.
    lumboengine::SolveBoneChainIk(expected, 2, {0, 0.2f, 0});
    chain.skeleton.StepSwingBones(0.1f, {});
    EXPECT_TRUE(chain.skeleton.bones[2].collided);
    EXPECT_TRUE(chain.skeleton.bones[0].collided);
    // The joint carries no link, so it is not marked as collided even though it is the bone that
    // turns.
    EXPECT_FALSE(chain.skeleton.bones[1].collided);
    EXPECT_EQ(chain.skeleton.bones[1].rotation, expected.bones[1].rotation);
    // Guards against both skeletons agreeing because neither moved; a positive z turns the tip
    // from +x towards +y, away from the lower sphere.
    EXPECT_GT(chain.skeleton.bones[1].rotation.z, 0.01f);
}

TEST(SwingBoneTest, LinksThatDoNotCollide)
{
    struct SCase {
        const char* name;
        int32_t type;
        int32_t bone;
    };
    // The spheres overlap just as in the test above, so only the type or the bone index can keep
    // them from colliding.
    const SCase cases[] = {
        {"type 1", 1, 0},
        {"bone past the table", 0, 3},
        {"negative bone", 0, -7},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SChain chain(Colliding(c.type, c.bone));
        chain.skeleton.StepSwingBones(0.1f, {});
        for (const auto& bone : chain.skeleton.bones) {
            EXPECT_FALSE(bone.collided);
        }
        EXPECT_EQ(chain.skeleton.bones[1].rotation, (SQuaternion{0, 0, 0, 1}));
        // The links are passed over, not removed.
        EXPECT_EQ(chain.skeleton.links.size(), 2u);
    }
}

TEST(SkeletonTest, PosesAModelFromItsMotion)
{
    modelpack::SModel model;
    // Ids 10 to 12 differ from the table positions on purpose: parents are named by id here, while
    // the skeleton needs the positions that CPolFile works out.
    model.bones = {{"root", 10, -1, {0, 0, 0}, {0, 0, 0, 1}},
                   {"arm", 11, 10, {0, 100, 0}, {0, 0, 0, 1}},
                   {"hand", 12, 11, {0, 50, 0}, {0, 0, 0, 1}}};
    lumboengine::CPolFile pol;
    pol.scale = 0.0254f;
    const std::vector<uint8_t> polBytes = modelpack::WritePol(model);
    ASSERT_TRUE(pol.Read(polBytes.data(), polBytes.size()));
    SSkeletonModel source;
    for (const lumboengine::SPolBone& bone : pol.bones) {
        source.parents.push_back(bone.parentPosition);
    }
    source.path = "hero.pol";

    modelpack::SMotion motion;
    // Sine and cosine of 45 degrees, half the quarter turn, as a quaternion stores half the angle.
    const float half = std::sqrt(0.5f);
    for (const auto& bone : model.bones) {
        modelpack::SMotionTrack track;
        track.name = bone.name;
        track.boneId = bone.id;
        track.parentId = bone.parentId;
        track.keys.resize(2);
        track.keys[0].position = bone.position;
        track.keys[1].position = bone.position;
        motion.tracks.push_back(track);
    }
    // Frame 1: the root turns a quarter about z.
    motion.tracks[0].keys[1].rotation = {0, 0, half, half};
    lumboengine::CMotFile mot;
    const std::vector<uint8_t> motBytes = modelpack::WriteMot(motion);
    ASSERT_TRUE(mot.Read(motBytes.data(), motBytes.size()));
    CFakeMotion played;
    for (int32_t frame = 0; frame < mot.frameCount; ++frame) {
        std::vector<SSkeletonKey> pose;
        // Key i of a pose belongs to bone i, which holds because the tracks were written in the
        // order of the model's bones.
        for (const auto& track : mot.tracks) {
            const auto& key = track.keys[static_cast<size_t>(frame)];
            pose.push_back({{key.rotation[0], key.rotation[1], key.rotation[2], key.rotation[3]},
                            {key.position[0], key.position[1], key.position[2]}});
        }
        played.frames.push_back(pose);
    }

    CMemoryBoneFiles files;
    CSkeleton skeleton;
    // No bone file is in memory, so no bone swings and each one follows every frame.
    ASSERT_TRUE(skeleton.Load(&source, files));
    skeleton.ApplyMotion(0.0f, &played, 33.0f);
    // The offsets of arm and hand add up to 150 units, and 150 x 0.0254 = 3.81. These positions
    // come from the motion; the model file supplied only the parents.
    EXPECT_TRUE(Near(TranslationOf(skeleton.boneMatrices[2]), {0, 3.81f, 0}));
    skeleton.ApplyMotion(1.0f, &played, 33.0f);
    // Turned by the root: the hand's 3.81 up points along -x in these row-vector matrices.
    EXPECT_TRUE(Near(TranslationOf(skeleton.boneMatrices[2]), {-3.81f, 0, 0}));
}

}  // namespace
