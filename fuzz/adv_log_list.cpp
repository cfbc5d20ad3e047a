// Feeds the message log's saved image, as the game's program hands it back from
// its save data, to a log that already holds entries; a loaded log is saved again
// and must load from its own image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "data/adv_log_list.h"
#include "seed_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    advengine::ADVLogList log;
    log.AddText("kept", "A");
    log.Commit();
    if (!log.LoadImage(data, size)) {
        return 0;
    }
    log.AddText("more", "B");
    log.Commit();
    const std::vector<std::uint8_t> image = log.MakeImage();
    advengine::ADVLogList again;
    if (!again.LoadImage(image.data(), image.size()) || again.MakeImage() != image) {
        std::abort();
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    advengine::ADVLogList empty;
    advengine::ADVLogList log;
    log.AddText("first line", "A");
    log.Commit();
    log.NewText();
    log.AddText("second", "");
    log.AddPair("left", "right");
    log.Commit();
    return fuzzharness::WriteSeed(folder, "empty", empty.MakeImage()) &&
           fuzzharness::WriteSeed(folder, "two", log.MakeImage());
}
