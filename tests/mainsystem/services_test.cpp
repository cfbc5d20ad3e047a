#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/interface.h"
#include "mainsystem/set_callback.h"
#include "mainsystem/system_variable.h"
#include "mainsystem/timer.h"

namespace {

using Texts = std::vector<std::string>;

// Records its destruction, so the holder's order and lifetime can be seen.
class CCleanUpObject : public common::SuicideRefCounter<IInterface> {
public:
    CCleanUpObject(Texts& log, std::string name) : log_(log), name_(std::move(name)) {}
    ~CCleanUpObject() override { log_.push_back(name_); }

private:
    Texts& log_;
    std::string name_;
};

TEST(SetCallbackTest, ReleasesInTheOrderAddedAndKeepsOtherOwnersAlive)
{
    Texts log;
    mainsystem::CSetCallback callbacks;
    auto* first = new CCleanUpObject(log, "first");
    auto* kept = new CCleanUpObject(log, "kept");
    callbacks.Add(first);
    callbacks.Add(kept);
    callbacks.Add(nullptr);
    first->Release();
    EXPECT_TRUE(log.empty()) << "the holder keeps what it was given alive";
    callbacks.Clear();
    EXPECT_EQ(log, Texts{"first"}) << "the component's own reference keeps the other";
    EXPECT_TRUE(callbacks.IsEmpty());
    kept->Release();
    EXPECT_EQ(log, (Texts{"first", "kept"}));

    auto* third = new CCleanUpObject(log, "third");
    auto* fourth = new CCleanUpObject(log, "fourth");
    {
        mainsystem::CSetCallback scoped;
        scoped.Add(third);
        scoped.Add(fourth);
        third->Release();
        fourth->Release();
    }
    EXPECT_EQ(log, (Texts{"first", "kept", "third", "fourth"}));
}

TEST(SystemVariableTest, TwoIndependentTables)
{
    mainsystem::CSystemVariable variables;
    ISystemVariable& v = variables;
    v.SetA("name", "a1");
    v.SetB("name", "b1");
    v.SetA("name", "a2");
    v.SetA("other", "x");
    EXPECT_EQ(v.GetCountA(), 2);
    EXPECT_EQ(v.GetCountB(), 1);
    EXPECT_STREQ(v.GetA("name"), "a2");
    EXPECT_STREQ(v.GetB("name"), "b1");
    EXPECT_STREQ(v.GetA("missing"), "");
    EXPECT_TRUE(v.ExistsA("other"));
    EXPECT_FALSE(v.ExistsB("other"));
    const std::string values[] = {v.GetValueAtA(0), v.GetValueAtA(1)};
    EXPECT_TRUE((values[0] == "a2" && values[1] == "x") || (values[0] == "x" && values[1] == "a2"));
    EXPECT_STREQ(v.GetValueAtA(-1), "");
    EXPECT_STREQ(v.GetValueAtA(2), "");
    v.RemoveA("name");
    v.RemoveA("name");
    EXPECT_EQ(v.GetCountA(), 1);
    EXPECT_TRUE(v.ExistsB("name"));
}

TEST(TimerTest, CountsFromTheLastStart)
{
    // Only lower bounds hold on a busy machine, so the restart is judged against a second timer
    // started before the first: it has counted the 40 ms before the restart on top of the restarted one.
    mainsystem::CTimer outer;
    mainsystem::CTimer timer;
    outer.Start();
    timer.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_GE(timer.GetTime(), 40u);
    timer.Start();
    const std::uint32_t restarted = timer.GetTime();
    const std::uint32_t since_outer = outer.GetTime();
    // Each reading drops its fraction of a millisecond, hence 39.
    EXPECT_LE(restarted + 39u, since_outer) << "a restart begins at 0 again";
}

}  // namespace
