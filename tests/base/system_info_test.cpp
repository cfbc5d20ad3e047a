/*
 * Checks the texts and numbers that describe the host system. MakeOSName is a plain function of
 * the facts it is given, so its name table can be tested on any machine. The remaining calls ask
 * the running system or a stub display, and are checked only as far as the result is predictable.
 */
#include "base/system_info.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemInfoTest, OSNameFollowsTheVersionTable)
{
    // A desktop system keeps the empty service pack field, as in "Windows10：：64：", but a server
    // drops it. A server version without a name loses that field too, whereas an unknown desktop
    // version is spelled out. Service pack 9 falls under the collective entry from 6 up.
    const struct {
        win32only::OSFacts facts;
        std::string name;
    } cases[] = {
        {{6, 1, false, 1, "i686"}, "Windows7：SP1：32："_sj},
        {{10, 0, false, 0, "x86_64"}, "Windows10：：64："_sj},
        {{10, 0, true, 0, "x86_64"}, "WindowsServer2016：64："_sj},
        {{5, 1, true, 3, "x86"}, "SP3：32："_sj},
        {{6, 3, true, 2, "ia64"}, "WindowsServer2012R2：SP2：IA64："_sj},
        {{7, 0, false, 9, "armv7l"}, "不明：SP6以上：ARM："_sj},
        {{7, 0, true, 4, "riscv64"}, "SP4：etc："_sj},
        {{0, 0, false, 0, "x86_64"}, "不明：：64："_sj},
        {{0, 0, false, 0, "aarch64"}, "不明：：etc："_sj},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win32only::MakeOSName(c.facts), c.name) << c.facts.major << "." << c.facts.minor;
    }
}

TEST(SystemInfoTest, LinuxIsNoWindowsVersion)
{
    EXPECT_FALSE(win32only::IsWindowsVersion(6, 1));
    EXPECT_FALSE(win32only::IsWindowsVersion(0, 0));
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the machine part open.
    EXPECT_EQ(win32only::GetOSName().rfind("不明：："_sj, 0), 0u);
}

TEST(SystemInfoTest, ScreenInfoText)
{
    // A stub with a fixed desktop mode, so the expected text does not depend on a real screen.
    class Screen : public platform::DisplayDevice {
    public:
        bool Start() override { return true; }
        bool ListModes(std::vector<platform::DisplayMode>&) override { return true; }
        platform::DisplayMode DesktopMode() override { return {1920, 1080, 32}; }
        bool SetMode(const platform::DisplayMode&) override { return true; }
        bool RestoreMode() override { return true; }
    } screen;
    EXPECT_EQ(win32only::GetScreenInfo(screen), "1920 x 1080 (32bpp)");
}

TEST(SystemInfoTest, MemoryInMebibytes)
{
    std::uint32_t total = 0;
    std::uint32_t used = 0;
    win32only::GetMemoryStatus(total, used);
    EXPECT_GT(total, 0u);
    EXPECT_LE(used, total);
}

}  // namespace
