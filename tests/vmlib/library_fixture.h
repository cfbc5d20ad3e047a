// A page heap over a small program with int and float globals, for calling
// script-library dispatchers with the argument records the machine makes.
// Notices are kept instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "no_runner.h"
#include "platform/message_box.h"
#include "qcfasm/program_writer.h"
#include "support/script_arguments.h"
#include "vm/array_page.h"
#include "vm/call_runner.h"
#include "vm/global_page.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"

namespace vmlibtest {

class LibraryTest : public testing::Test {
protected:
    using Dispatcher = ryn3vm::ScriptValue* (*)(ryn3vm::ScriptValue*, int,
                                                std::vector<ryn3vm::ScriptArgument>*);

    void SetUp() override
    {
        namespace typecode = ryn3vm::typecode;
        qcfasm::CProgramWriter writer;
        ryn3vm::GlobalDesc global;
        global.name = "n";
        global.type = ryn3vm::CObjType(typecode::kInt);
        global.group = writer.AddGroup("g");
        writer.AddGlobal(std::move(global));
        const std::vector<std::uint8_t> bytes = writer.Build();
        ASSERT_TRUE(image.LoadProgram(bytes.data(), bytes.size(), "code.qcf"));
        table = std::make_unique<ryn3vm::CPageTable>(&image, &runner);
        ryn3vm::SetCurrentPageTable(table.get());
        globals = table->CreateGlobalPage();
        table->SetGlobalPageNumber(globals);
        table->GetGlobalPage(globals)->AttachDeclarations(ryn3vm::CDeclarations(&image.GetGlobals()));
        ASSERT_TRUE(table->GetGlobalPage(globals)->GetBlock().Resize(4 * kSlots));
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            notices.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }

    void TearDown() override
    {
        platform::SetMessageBoxResponder({});
        ryn3vm::SetCurrentPageTable(nullptr);
    }

    static ryn3vm::ScriptArgument Int(std::int32_t value) { return scriptargs::Int(value); }
    static ryn3vm::ScriptArgument Float(float value) { return scriptargs::Float(value); }
    static ryn3vm::ScriptArgument Bool(bool value) { return scriptargs::Bool(value); }
    ryn3vm::ScriptArgument String(const std::string& text)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kString);
        argument.page = table->CreateStringPage(text);
        return argument;
    }
    // A reference to global slot `index`, holding `value`; the record owns a page
    // reference, as one popped from the stack does.
    ryn3vm::ScriptArgument RefSlot(int code, int index)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(code);
        table->AddRef(globals);
        argument.page = globals;
        argument.index = index;
        return argument;
    }
    ryn3vm::ScriptArgument RefInt(std::int32_t value)
    {
        Slot(0) = value;
        return RefSlot(ryn3vm::typecode::kRefInt, 0);
    }
    ryn3vm::ScriptArgument RefFloat(float value)
    {
        std::memcpy(&Slot(1), &value, sizeof value);
        return RefSlot(ryn3vm::typecode::kRefFloat, 1);
    }
    // A reference to the string variable held in page `page`.
    ryn3vm::ScriptArgument RefString(int page)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kRefString);
        table->AddRef(page);
        argument.page = page;
        return argument;
    }
    // A new string variable; released with the table.
    int NewString(const std::string& text) { return table->CreateStringPage(text); }
    ryn3vm::ScriptArgument StringArray(int page)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor =
            ryn3vm::CObjType(ryn3vm::typecode::kRefArray, -1, {ryn3vm::CObjType(ryn3vm::typecode::kString)});
        table->AddRef(page);
        argument.page = page;
        return argument;
    }
    int NewStringArray(const std::vector<std::string>& texts)
    {
        const int page = table->CreateArrayPage(ryn3vm::CObjType(ryn3vm::typecode::kString));
        if (!texts.empty()) {
            EXPECT_TRUE(table->GetArrayPage(page)->Alloc(static_cast<int>(texts.size())));
            for (std::size_t i = 0; i < texts.size(); ++i) {
                table->GetArrayPage(page)->SetString(static_cast<int>(i), texts[i].c_str());
            }
        }
        return page;
    }

    template <class... A>
    ryn3vm::ScriptValue Call(Dispatcher dispatch, int function, A&&... arguments)
    {
        std::vector<ryn3vm::ScriptArgument> frame;
        (frame.push_back(std::forward<A>(arguments)), ...);
        ryn3vm::ScriptValue result;
        result.type = 99;
        EXPECT_EQ(dispatch(&result, function, &frame), &result);
        return result;
    }

    std::string TextOf(const ryn3vm::ScriptValue& value)
    {
        EXPECT_EQ(value.type, ryn3vm::typecode::kString);
        ryn3vm::CStringPage* page = table->GetStringPage(value.page);
        return page != nullptr ? page->GetText() : "<no page>";
    }
    std::string TextOfPage(int page)
    {
        ryn3vm::CStringPage* string = table->GetStringPage(page);
        return string != nullptr ? string->GetText() : "<no page>";
    }
    std::vector<std::string> Texts(int arrayPage)
    {
        std::vector<std::string> texts;
        ryn3vm::CArrayPage* array = table->GetArrayPage(arrayPage);
        for (int i = 0; array != nullptr && i < array->GetCount(); ++i) {
            texts.emplace_back(array->GetString(i)->GetText());
        }
        return texts;
    }
    static std::int32_t IntOf(const ryn3vm::ScriptValue& value)
    {
        EXPECT_EQ(value.type, ryn3vm::typecode::kInt);
        return static_cast<std::int32_t>(value.value);
    }
    static float FloatOf(const ryn3vm::ScriptValue& value)
    {
        EXPECT_EQ(value.type, ryn3vm::typecode::kFloat);
        float f = 0.0f;
        std::memcpy(&f, &value.value, sizeof f);
        return f;
    }
    static bool BoolOf(const ryn3vm::ScriptValue& value)
    {
        EXPECT_EQ(value.type, ryn3vm::typecode::kBool);
        return value.value != 0;
    }
    std::int32_t& Slot(int index) { return table->GetGlobalPage(globals)->GetSlots()[index]; }

    static constexpr int kSlots = 4;
    ryn3vm::CProgramImage image;
    CNoRunner runner;
    std::unique_ptr<ryn3vm::CPageTable> table;
    int globals = -1;
    std::vector<std::string> notices;
};

}  // namespace vmlibtest
