/*
 * Checks the order in which a model engine updates its models, how adding and removing change that
 * order, and what the script library's dispatch function answers. The engine tests register CModel
 * fakes that append their name to a shared log when updated, so the log shows which models ran and
 * in what order. Where only the list matters, the tests compare Models() and never run an update.
 */
#include "engine3d/core/pellam_model_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/core/pellam_model_engine_library.h"
#include "vm/library_table.h"
#include "vm/script_value.h"

namespace pellam {
namespace {

// Logs its name before answering, so a model that answers false still shows up as having run.
class CModel final : public IPellamModel {
public:
    CModel(std::string name, std::vector<std::string>& log, bool answer = true)
        : m_name(std::move(name)), m_log(log), m_answer(answer)
    {
    }
    bool Update() override
    {
        m_log.push_back(m_name);
        return m_answer;
    }

private:
    std::string m_name;
    // Held by reference, so each test declares the log before the models that write to it.
    std::vector<std::string>& m_log;
    bool m_answer;
};

using Log = std::vector<std::string>;

TEST(PellamModelEngine, UpdatesInListOrderAndTrueWithNoModels)
{
    CPellamModelEngine engine;
    EXPECT_TRUE(engine.UpdateModels());
    Log log;
    CModel a("a", log), b("b", log);
    EXPECT_TRUE(engine.AddModel(&a));
    EXPECT_TRUE(engine.AddModel(&b));
    EXPECT_TRUE(engine.UpdateModels());
    EXPECT_EQ(log, (Log{"a", "b"}));
}

TEST(PellamModelEngine, AddingAgainMovesTheModelToTheEnd)
{
    CPellamModelEngine engine;
    Log log;
    CModel a("a", log), b("b", log);
    engine.AddModel(&a);
    engine.AddModel(&b);
    engine.AddModel(&a);
    // The second add of a leaves one entry, not two: a, b becomes b, a.
    EXPECT_EQ(engine.Models(), (std::vector<IPellamModel*>{&b, &a}));
}

TEST(PellamModelEngine, RemovingAnUnlistedModelChangesNothing)
{
    CPellamModelEngine engine;
    Log log;
    CModel a("a", log), b("b", log), c("c", log);
    engine.AddModel(&a);
    engine.AddModel(&b);
    engine.AddModel(&c);
    EXPECT_TRUE(engine.RemoveModel(&b));
    // The first removal took b out, so this one finds nothing and must leave a and c in their
    // order.
    EXPECT_FALSE(engine.RemoveModel(&b));
    EXPECT_EQ(engine.Models(), (std::vector<IPellamModel*>{&a, &c}));
}

TEST(PellamModelEngine, FirstFalseStopsTheFrame)
{
    CPellamModelEngine engine;
    Log log;
    CModel failing("failing", log, false), later("later", log);
    engine.AddModel(&failing);
    engine.AddModel(&later);
    EXPECT_FALSE(engine.UpdateModels());
    // The failing model is logged but the later one is not, so the update ends at the first false
    // answer.
    EXPECT_EQ(log, Log{"failing"});
}

TEST(PellamModelEngineLibrary, FunctionZeroIsTheUpdateAndOtherNumbersAnswerNone)
{
    std::vector<ryn3vm::ScriptArgument> none;
    ryn3vm::ScriptValue result;
    // No model engine is installed here, so nothing is registered: true.
    PellamModelEngineDispatch(&result, 0, &none);
    EXPECT_EQ(result.GetType(), 47);
    EXPECT_EQ(result.value, 1u);
    ryn3vm::ScriptValue other;
    PellamModelEngineDispatch(&other, 1, &none);
    // An unknown function number leaves the type at -1, which tells a caller that nothing was
    // answered.
    EXPECT_EQ(other.GetType(), -1);
    EXPECT_EQ(PellamModelEngineLibrary().Name(), std::string("PellamModelEngine"));
}

}  // namespace
}  // namespace pellam
