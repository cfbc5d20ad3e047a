// dpclient as a developer first meets it: its usage on --help, and a short
// hint when it is started without its link.
#include <gtest/gtest.h>

#include <string>

#include "platform/process_spawn.h"

namespace {

const std::string kProgram = std::string(VEYRA_TEST_BINARY_DIR) + "/bin/dpclient";

TEST(DpclientTest, HelpPrintsTheUsageAndEveryCommand)
{
    for (const char* option : {"--help", "-h"}) {
        std::string output;
        int exitCode = -1;
        ASSERT_TRUE(platform::RunProgramCaptured({kProgram, option}, output, exitCode));
        EXPECT_EQ(exitCode, 0) << option;
        EXPECT_EQ(output.rfind("usage: dpclient SOCKET [SCRIPT] [--game FOLDER]\n", 0), 0u) << output;
        for (const char* command :
             {"break FILE LINE", "step over", "pages", "close", "parts part N FILE", "sound"}) {
            EXPECT_NE(output.find(command), std::string::npos) << command;
        }
    }
    // Without its socket it says how it is used, on standard error, and fails.
    std::string output;
    int exitCode = -1;
    ASSERT_TRUE(platform::RunProgramCaptured({kProgram}, output, exitCode));
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(output, "");
}

}  // namespace
