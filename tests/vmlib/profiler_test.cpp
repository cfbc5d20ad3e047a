/*
 * Drives the profiler by hand with a made-up millisecond counter and checks its times, call counts
 * and printed report. The fixture assembles a program of three functions and two libraries, from
 * which the profiler builds one entry per function. Tests either time entries directly with
 * StartCall and AddTime or pass function numbers to the On... handlers. The order matters: a start
 * resets the entries, calls add to them, and the stop fixes the total that the percentages are
 * taken from.
 */
#include "vmlib/state/profiler.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include "qcfasm/program_writer.h"
#include "vm/program_image.h"

namespace vmlibtest {
namespace {

namespace typecode = ryn3vm::typecode;
using ryn3vm::CObjType;

TEST(ProfilerNumberTest, GroupsDigitsAndPads)
{
    // The width is a minimum: short numbers are padded on the left and long ones are not cut, so
    // 4294967295 takes 13 characters at width 12.
    const std::vector<std::tuple<std::uint32_t, int, std::string>> cases = {
        {1234567, 12, "   1,234,567"},
        {0, 3, "  0"},
        {999, 1, "999"},
        {1000, 1, "1,000"},
        {100000, 12, "     100,000"},
        {999999, 6, "999,999"},
        {1000000000, 15, "  1,000,000,000"},
        {4294967295u, 12, "4,294,967,295"},
        {40000000, 15, "     40,000,000"},
    };
    for (const auto& [value, width, text] : cases) {
        EXPECT_EQ(ryn3vm::FormatGroupedNumber(value, width), text) << value << " " << width;
    }
}

class ProfilerTest : public testing::Test {
protected:
    void SetUp() override
    {
        qcfasm::CProgramWriter writer;
        for (const char* name : {"main", "rec", "idle"}) {
            ryn3vm::FunctionDesc function;
            function.name = name;
            function.returnType = CObjType(typecode::kVoid);
            // The function is not added yet, so the current count is the number it is about to
            // get. The address is taken after this instruction and points at the Return.
            writer.Emit(ryn3vm::Opcode::FunctionStart, {static_cast<int>(writer.functions.size())});
            function.address = writer.GetCodeSize();
            writer.Emit(ryn3vm::Opcode::Return);
            writer.AddFunction(std::move(function));
        }
        const int lib = writer.AddLibrary("Lib");
        writer.AddLibraryFunction(lib, {"a", CObjType(typecode::kVoid), {}});
        // With an empty name the report falls back on the library's index, which gives HLL[1].b.
        const int unnamed = writer.AddLibrary("");
        writer.AddLibraryFunction(unnamed, {"b", CObjType(typecode::kVoid), {}});
        const std::vector<std::uint8_t> bytes = writer.Build();
        ASSERT_TRUE(image.LoadProgram(bytes.data(), bytes.size(), "code.qcf")) << image.GetLoadError();
        profiler.Prepare(image);
    }

    // The counter runs in milliseconds.
    std::uint64_t now = 0;
    // The counter is read through the lambda at each call, so a test moves time by setting now.
    // The 1000 is the number of ticks per second.
    ryn3vm::CProfiler profiler{[this] { return now; }, 1000};
    ryn3vm::CProgramImage image;
};

TEST_F(ProfilerTest, RecursionAndCalleeTime)
{
    profiler.OnProfilingStarted(false);
    ryn3vm::ProfileEntry* main = profiler.GetFunctionEntry(0);
    ryn3vm::ProfileEntry* rec = profiler.GetFunctionEntry(1);
    ryn3vm::ProfileEntry* a = profiler.GetLibraryEntry(0, 0);
    ryn3vm::ProfileEntry* b = profiler.GetLibraryEntry(1, 0);
    ASSERT_TRUE(main && rec && a && b);
    // Each index is one past the end: three functions, one function in library 0, two libraries.
    EXPECT_EQ(profiler.GetFunctionEntry(3), nullptr);
    EXPECT_EQ(profiler.GetLibraryEntry(0, 1), nullptr);
    EXPECT_EQ(profiler.GetLibraryEntry(2, 0), nullptr);

    profiler.StartCall(main);
    now = 10;
    profiler.StartCall(rec);
    now = 20;
    profiler.StartCall(rec);
    now = 25;
    profiler.StartCall(a);
    now = 35;
    // The second argument is the number of the calling function, whose calleeTime grows by the
    // result; -1 means there is no caller.
    EXPECT_EQ(profiler.AddTime(a, 1), 10u);
    now = 40;
    EXPECT_EQ(profiler.AddTime(rec, 1), 20u);
    profiler.StartCall(b);
    EXPECT_EQ(profiler.AddTime(b, 1), 0u);
    now = 70;
    // The outer rec ran from 10 to 70 and the inner one from 20 to 40. Each start is kept apart,
    // so ending the inner call leaves the outer one running.
    EXPECT_EQ(profiler.AddTime(rec, 0), 60u);
    now = 100;
    EXPECT_EQ(profiler.AddTime(main, -1), 100u);
    // A return without a running call adds nothing.
    EXPECT_EQ(profiler.AddTime(main, -1), 0u);
    profiler.StartCall(nullptr);
    EXPECT_EQ(profiler.AddTime(nullptr, 0), 0u);

    EXPECT_EQ(rec->calls, 2u);
    // Recursive time counts twice: 20 for the inner call plus 60 for the outer. The calleeTime of
    // 30 is 10 from a and 20 from the inner rec.
    EXPECT_EQ(rec->total, 80u);
    EXPECT_EQ(rec->calleeTime, 30u);
    EXPECT_EQ(main->calleeTime, 60u);

    // Taken before the stop, so the total and all percentages are still 0. Rows run from the
    // longest total down, and idle is left out because it was not called. The own time of rec is
    // (80 - 30) / 2 = 25 ms per call.
    const std::vector<std::string> lines = profiler.Report();
    const std::vector<std::string> expected = {
        "総時間リスト\n"_sj,
        "総時間 = 0 ms\n\n"_sj,
        "           時間 | 割合 |            回数 |          １回の時間 |        関数単体の時間 | 関数名\n"_sj,
        std::string(95, '=') + "\n",
        "         100 ms |   0% |            1 回 |      100,000 μs/回 |      40,000,000 ns/回 | main()\n"_sj,
        "          80 ms |   0% |            2 回 |       40,000 μs/回 |      25,000,000 ns/回 | rec()\n"_sj,
        "          10 ms |   0% |            1 回 |       10,000 μs/回 |      10,000,000 ns/回 | Lib.a\n"_sj,
        "           0 ms |   0% |            1 回 |            0 μs/回 |               0 ns/回 | HLL[1].b\n"_sj,
    };
    EXPECT_EQ(lines, expected);
    // The stop comes at 100, which makes main 100% and rec, with its 80, 80%.
    profiler.OnProfilingStopped();
    EXPECT_EQ(profiler.Report()[1], "総時間 = 100 ms\n\n"_sj);
    EXPECT_EQ(profiler.Report()[4].substr(0, 22), "         100 ms | 100%");
    EXPECT_EQ(profiler.Report()[5].substr(0, 22), "          80 ms |  80%");
}

TEST_F(ProfilerTest, StartResetsEveryEntry)
{
    profiler.OnProfilingStarted(true);
    // Both calls are left unfinished on purpose, so the second start has running calls to throw
    // away as well as counts.
    profiler.OnFunctionEntered(2);
    profiler.OnLibraryCallStarted(0, 0);
    now = 5;
    profiler.OnProfilingStopped();
    profiler.OnProfilingStarted(false);
    EXPECT_EQ(profiler.GetFunctionEntry(2)->calls, 0u);
    EXPECT_TRUE(profiler.GetFunctionEntry(2)->running.empty());
    EXPECT_TRUE(profiler.GetLibraryEntry(0, 0)->running.empty());
    // Functions never called during the measurement are not listed.
    EXPECT_EQ(profiler.Report().size(), 4u);
}

// The machine attaches the profiler before its program loads: the entries come from
// the source at the first start, and only from a program it answers.
TEST_F(ProfilerTest, EntriesAreBuiltAtTheFirstStartFromTheSource)
{
    int asked = 0;
    const ryn3vm::CProgramImage* answer = nullptr;
    // The lambda counts how often it is asked and reads answer by reference, so a later change of
    // answer would be seen if it were asked again.
    profiler.SetProgramSource([&] { return ++asked, answer; });
    // Setting a source drops the entries that SetUp had prepared.
    EXPECT_EQ(profiler.GetFunctionEntry(0), nullptr);
    profiler.OnProfilingStarted(false);
    EXPECT_EQ(asked, 1);
    // Without a program nothing is measured, and nothing breaks.
    profiler.OnFunctionEntered(0);
    profiler.OnLibraryCallStarted(0, 0);
    profiler.OnLibraryCallEnded(0, 0, 0);
    profiler.OnFunctionLeft(0, -1);
    profiler.OnProfilingStopped();
    EXPECT_EQ(profiler.Report().size(), 4u);
    answer = &image;
    profiler.OnProfilingStarted(false);
    // A source is asked once, even if it answered null, so the program supplied since then goes
    // unnoticed.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(profiler.GetFunctionEntry(0), nullptr);

    // Setting the source again allows one more question. The first start builds the entries and
    // the second reuses them, so asked ends at 2.
    profiler.SetProgramSource([&] { return ++asked, answer; });
    profiler.OnProfilingStarted(false);
    profiler.OnProfilingStarted(false);
    EXPECT_EQ(asked, 2);
    ASSERT_NE(profiler.GetFunctionEntry(2), nullptr);
    EXPECT_EQ(profiler.GetFunctionEntry(2)->name, "idle()");
    EXPECT_EQ(profiler.GetLibraryEntry(1, 0)->name, "HLL[1].b");
}

}  // namespace
}  // namespace vmlibtest
