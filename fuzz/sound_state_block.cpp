// The sound viewer's block as a tool reads it back: every count is checked
// against the bytes left, so what reads can never hold more chain entries than
// the block has room for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "debugtools/dp_sound.h"
#include "seed_writer.h"

namespace {

// A tree of parents for the seeds' chains: 7 under 5, 5 and below under 0.
class CTree : public tamber::IGroupTree {
public:
    int GetGroupCount() override { return 8; }
    int GetParentGroup(int group) override { return group > 5 ? 5 : (group == 0 ? -1 : 0); }
    float GetInternalVolume(int) override { return 1.0f; }
    float GetDefaultVolume(int) override { return 1.0f; }
    float GetMovieVolume() override { return 1.0f; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<dpsound::SSoundStateRecord> records;
    if (!dpsound::ReadSoundStateBlock(std::vector<std::uint8_t>(data, data + size), records)) {
        return 0;
    }
    std::size_t groups = 0;
    for (const dpsound::SSoundStateRecord& record : records) {
        groups += record.chain.size();
    }
    if (groups > size) {
        std::abort();
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    CTree tree;
    tamber::SChannelInfo bgm;
    bgm.numbered = true;
    bgm.number = 1;
    bgm.name = "bgm";
    bgm.group = 7;
    bgm.playing = true;
    bgm.volume = 0.8f;
    bgm.position = 1200;
    bgm.length = 60000;
    tamber::SChannelInfo set;
    set.number = 4;
    set.group = 2;
    set.volume = 0.5f;
    set.length = 300;
    return fuzzharness::WriteSeed(folder, "empty", dpsound::MakeSoundStateBlock({}, &tree)) &&
           fuzzharness::WriteSeed(folder, "channels", dpsound::MakeSoundStateBlock({bgm, set, set}, &tree));
}
