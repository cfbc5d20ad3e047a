// Feeds whole QMOV files to the movie player: it opens them (a sound track
// goes into a channel that plays only when told), makes the still of several
// stop times on this thread, draws it, then plays a little on its decoding
// thread and closes while that may still decode.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/debug_output.h"
#include "base/interface_ptr.h"
#include "base/user_notice.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "movie/movie_sound.h"
#include "movie/qmov_player.h"
#include "vm/main_system_interfaces.h"

namespace {

class CFixedTimer : public ITimer {
public:
    std::uint32_t GetTime() override { return now += 7; }
    std::uint32_t now = 0;
};

class CQuietSound : public qmov::IMovieSound {
public:
    bool HasChannels() override { return true; }
    bool LoadFromMemory(int, const uint8_t*, size_t, int) override { return true; }
    bool SetPlayCount(int, int) override { return true; }
    bool Play(int) override { return playing = true; }
    bool Stop(int) override { return !(playing = false); }
    bool IsPlaying(int) override { return playing; }
    bool SetPosition(int, int milliseconds) override
    {
        position = milliseconds;
        return true;
    }
    int GetPosition(int) override { return position += 7; }
    bool Release(int) override { return true; }

    bool playing = false;
    int position = 0;
};

// One file per process, removed when the process ends.
struct STemporaryFile {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("qmov_player_fuzz_" + std::to_string(std::random_device()()) + ".qmov"))
                           .string();
    ~STemporaryFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

void Setup(CFixedTimer& timer)
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    surfacefactory::CreateSurfaceFactory();
    graph::CreateGraph();
    common::SetConsoleMode(true);
    usernotice::SetConsoleMode(true);
    common::SetInterfaceProvider(
        [&timer](const common::InterfaceId& id) -> void* { return id == IID_ITimer ? &timer : nullptr; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CFixedTimer timer;
    static const STemporaryFile file;
    Setup(timer);
    {
        std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CQuietSound sound;
    qmov::CQmovPlayer player(&sound);
    if (!player.Open(file.path, 1, -1)) {
        return 0;
    }
    // Surfaces are kept to a size a fuzzer can afford; a smaller one still
    // reaches the size check.
    const int width = static_cast<int>(std::min<uint32_t>(player.GetWidth(), 1024));
    const int height = static_cast<int>(std::min<uint32_t>(player.GetHeight(), 1024));
    const common::CInterfacePtr<ISurface> target(
        surfacefactory::GetSurfaceFactory()->CreateSurface(width, height, 32));
    const int32_t duration = static_cast<int32_t>(player.GetDuration());
    for (int32_t at : {0, duration / 2, duration, -1}) {
        player.Stop(at);
        player.Draw(target.Get());
    }
    player.Play(0);
    for (int i = 0; i < 4; ++i) {
        player.Draw(target.Get());
    }
    player.Seek(duration / 3);
    player.Draw(target.Get());
    player.Close();
    return 0;
}
