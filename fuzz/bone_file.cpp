// The ".bone" skeleton settings of a generated 8-bone model over arbitrary
// files: a file that loads is simulated with no elapsed time and with one
// frame's, saved, and must load again to the same settings and links.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine3d/models/bone_file.h"
#include "engine3d/models/skeleton.h"
#include "modelpack/model_writer.h"
#include "seed_writer.h"

namespace {

// Traps in every build, where an assert would vanish under NDEBUG.
void Check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

// Must equal the number of entries in kParents; the pose, the matrices and the seed settings are
// sized by it.
constexpr int32_t kBones = 8;

// A root, a body of three and two swinging chains of two.
const std::vector<int32_t> kParents = {-1, 0, 1, 2, 3, 4, 3, 6};

// Answers any file name with the input. It keeps only a pointer, so the input must outlive the
// reader.
class CInputReader : public lumboengine::IBoneFileReader {
public:
    CInputReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Read(const std::string&, std::vector<uint8_t>& bytes) override
    {
        bytes.assign(m_data, m_data + m_size);
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

// A folder of this process for the saved file, removed when the process ends.
class CSaveFolder {
public:
    // The process number in the name keeps fuzzers running side by side out of each other's files.
    CSaveFolder()
        : m_folder(std::filesystem::temp_directory_path() / ("veyra_bone_fuzz_" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(m_folder);
        modelPath = (m_folder / "model.pol").string();
        // "/tmp/x/model.pol" becomes "\tmp\x\model.pol". m_folder keeps the host's form, which
        // creating and removing the folder need.
        for (char& c : modelPath) {
            c = c == '/' ? '\\' : c;
        }
    }
    ~CSaveFolder()
    {
        // With an error code a failed removal is ignored; a filesystem exception leaving a
        // destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    // A copy's destructor would remove the folder while the other object still names it.
    CSaveFolder(const CSaveFolder&) = delete;
    CSaveFolder& operator=(const CSaveFolder&) = delete;

    // As the engine names it.
    std::string modelPath;

private:
    std::filesystem::path m_folder;
};

const std::string& ModelPath()
{
    static const CSaveFolder folder;
    return folder.modelPath;
}

class CStillMotion : public lumboengine::ISkeletonMotion {
public:
    // The root keeps its default key. The other bones sit at 0.1 on the second axis at frame 0 and
    // at 0.11 at frame 1, so the pose does shift slightly with the frame.
    std::vector<lumboengine::SSkeletonKey> GetPose(float frame) const override
    {
        std::vector<lumboengine::SSkeletonKey> pose(kBones);
        for (int32_t i = 1; i < kBones; ++i) {
            pose[static_cast<size_t>(i)].position = {0.0f, 0.1f + frame * 0.01f, 0.0f};
        }
        return pose;
    }
    void ComputeBlendedBoneMatrices(float, const ISkeletonMotion&, float, float,
                                    std::vector<math3d::SMatrix44>& matrices) const override
    {
        matrices.assign(kBones, math3d::SMatrix44::Identity());
    }
};

// Turns settings and links into file bytes, so two skeletons can be compared in one step by what a
// save would write.
std::vector<uint8_t> Settings(const lumboengine::CSkeleton& skeleton)
{
    lumboengine::SBoneFileData data;
    for (const auto& bone : skeleton.bones) {
        data.settings.push_back(bone.settings);
    }
    data.links = skeleton.links;
    return lumboengine::WriteBoneFile(data);
}

modelpack::SBoneFile SeedFile(bool swinging, size_t links)
{
    modelpack::SBoneFile file;
    file.settings.resize(kBones);
    if (swinging) {
        for (int32_t i : {4, 5, 6, 7}) {
            file.settings[static_cast<size_t>(i)].swing = 1;
            file.settings[static_cast<size_t>(i)].minAngle = {-45, -30, -60};
            file.settings[static_cast<size_t>(i)].maxAngle = {45, 30, 60};
        }
        // Zero mass at the tip of one chain and zero drag at the tip of the other put both edge
        // values into the swinging seeds.
        file.settings[7].mass = 0.0f;
        file.settings[5].drag = 0.0f;
    }
    // Links go round the swinging bones: five of them get bones 4, 5, 6, 7 and 4 again. Only the
    // third has type 1, so a seed needs at least three links to show both types.
    for (size_t i = 0; i < links; ++i) {
        modelpack::SBoneLink link;
        link.type = i == 2 ? 1 : 0;
        link.bone = static_cast<int32_t>(4 + i % 4);
        link.radius = 0.05f;
        link.offset = {0.0f, 0.05f, 0.0f};
        link.bones = {static_cast<int32_t>(i), 3, 3};
        file.links.push_back(link);
    }
    // Of the seeds, only the one with five links gets here; its last link changes from bone 4 to
    // 99.
    if (links > 3) {
        file.links.back().bone = 99;  // outside the table
    }
    return file;
}

}  // namespace

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    const struct {
        const char* name;
        bool swinging;
        size_t links;
    } seeds[] = {
        {"still.bone", false, 0}, {"swing.bone", true, 0}, {"links.bone", true, 3}, {"stray.bone", true, 5}};
    for (const auto& seed : seeds) {
        if (!fuzzharness::WriteSeed(folder, seed.name,
                                    modelpack::WriteBone(SeedFile(seed.swinging, seed.links)))) {
            return false;
        }
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Declared before both skeletons, which are given its address, so it outlives them.
    const lumboengine::SSkeletonModel model{kParents, ModelPath()};
    lumboengine::CSkeleton skeleton;
    CInputReader input(data, size);
    if (!skeleton.Load(&model, input)) {
        return 0;
    }
    const CStillMotion motion;
    skeleton.ApplyMotion(0.0f, &motion, 0.0f);
    // 1000 / 30 is about 33.3, one frame in milliseconds at 30 frames a second.
    skeleton.ApplyMotion(1.0f, &motion, 1000.0f / 30.0f);
    skeleton.ApplyBlend(1.0f, &motion, &motion, 2.0f, 0.5f);
    Check(skeleton.boneMatrices.size() == static_cast<size_t>(kBones));
    // The folder is shared by all inputs, so a save that failed unnoticed could let the load below
    // read an earlier input's file.
    Check(skeleton.Save());
    lumboengine::CSkeleton again;
    // No reader is passed here, so the settings have to come from the saved file and not from the
    // input.
    Check(again.Load(&model));
    Check(Settings(again) == Settings(skeleton));
    return 0;
}
