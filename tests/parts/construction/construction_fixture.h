// Builds of step lists over the process-wide surface factory, pixel operations and a CG manager whose
// archive the test fills, with the debug output captured.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sjis_literal.h"
#include "images/cg_components.h"
#include "images/cg_manager.h"
#include "images/cg_manager_fixture.h"
#include "parts/construction/construction_process.h"
#include "parts/construction/construction_worker.h"

namespace partsengine {

class ConstructionTest : public cgtest::CGManagerTest {
protected:
    void TearDown() override
    {
        cgmanager::ReleaseCGManager();
        cgtest::CGManagerTest::TearDown();
    }

    // The global CG manager over the archive as filled so far.
    void StartCGManager()
    {
        ASSERT_TRUE(cgmanager::CreateCGManager());
        ASSERT_TRUE(cgmanager::InitCGManager(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), false));
    }

    // The lines the steps wrote.
    std::vector<std::string> StepMessages() const
    {
        std::vector<std::string> messages;
        for (const std::string& text : LogTexts()) {
            if (text.rfind("【構築手順】"_sj, 0) == 0) {
                messages.push_back(text);
            }
        }
        return messages;
    }

    static CConstructionProcessList List(std::initializer_list<CConstructionProcess> steps)
    {
        CConstructionProcessList list;
        for (const CConstructionProcess& step : steps) {
            list.Add(step);
        }
        return list;
    }

    static CConstructionProcess Step(int32_t command)
    {
        CConstructionProcess step;
        step.command = command;
        return step;
    }
};

}  // namespace partsengine
