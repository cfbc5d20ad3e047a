// A small program with structs, a delegate type and globals, loaded into an image,
// with a page table over it and a call runner that plays the program's functions.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_box.h"
#include "qcfasm/program_writer.h"
#include "vm/call_runner.h"
#include "vm/global_page.h"
#include "vm/page_table.h"
#include "vm/program_image.h"

namespace heaptest {

namespace typecode = ryn3vm::typecode;
using ryn3vm::CObjType;

// Runs program functions as C++ bodies; a function without a body succeeds.
class CFakeCallRunner : public ryn3vm::IVMCallRunner {
public:
    // Answers false to fail the run (result type -1).
    using Body = std::function<bool(int objectPage)>;

    ryn3vm::ScriptArgument RunMethod(int function, int objectPage, std::vector<ryn3vm::ScriptValue>&) override
    {
        calls.emplace_back(function, objectPage);
        const auto body = bodies.find(function);
        ryn3vm::ScriptArgument result;
        if (body == bodies.end() || body->second(objectPage)) {
            result.descriptor = CObjType(typecode::kVoid);
        }
        return result;
    }
    int GetCurrentLocalPage() override { return localPage; }

    std::map<int, Body> bodies;
    std::vector<std::pair<int, int>> calls;
    int localPage = -1;
};

// Answers every notice in place of a person and keeps its text.
class NoticeRecorder {
public:
    NoticeRecorder()
    {
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            texts.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }
    ~NoticeRecorder() { platform::SetMessageBoxResponder({}); }
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;

    std::vector<std::string> texts;
};

// Struct numbers, function numbers and global indices of the test program.
struct Program {
    // Point { int x; float y; string name; }
    int point = -1;
    // Holder { string text; Point at; array<int> list; Handler handler; }
    int holder = -1;
    // Counted { int n; string s; } with constructor and destructor.
    int counted = -1;
    // Node { int value; ref Node next; }
    int node = -1;
    int handler = -1;
    int countedConstructor = -1;
    int countedDestructor = -1;
    // Plain functions to put in delegates; `nested` is marked nested.
    int f = -1;
    int g = -1;
    int nested = -1;
    // void take(string s, int i, ref int r) with one int local.
    int take = -1;
    // void optional(int? o)
    int optional = -1;
    // void generic(T param), declared with the generic parameter type.
    int generic = -1;
    // void keeper() with one local Handler d.
    int keeper = -1;
};

inline int AddFunction(qcfasm::CProgramWriter& writer, ryn3vm::FunctionDesc function)
{
    const int number = static_cast<int>(writer.functions.size());
    writer.Emit(ryn3vm::Opcode::FunctionStart, {number});
    function.address = writer.GetCodeSize();
    if (function.returnType.GetCode() == typecode::kNone) {
        function.returnType = CObjType(typecode::kVoid);
    }
    writer.Emit(ryn3vm::Opcode::Return);
    writer.Emit(ryn3vm::Opcode::FunctionEnd, {number});
    return writer.AddFunction(std::move(function));
}

inline ryn3vm::FunctionDesc Function(const std::string& name, bool nested = false)
{
    ryn3vm::FunctionDesc function;
    function.name = name;
    function.nested = nested;
    return function;
}

inline ryn3vm::VariableDesc Var(const std::string& name, const CObjType& type)
{
    return qcfasm::MakeVariable(name, type);
}

inline CObjType ArrayOf(const CObjType& element)
{
    return CObjType(typecode::kArray, -1, {element});
}

inline CObjType OptionalOf(const CObjType& element)
{
    return CObjType(typecode::kOptional, -1, {element});
}

// Writes the test program; `shifted` puts an extra function, delegate type and struct
// first, so that every number differs while every name stays.
inline Program WriteProgram(qcfasm::CProgramWriter& writer, bool shifted)
{
    Program p;
    writer.AddEngineCallbacks();
    if (shifted) {
        AddFunction(writer, Function("unused"));
        ryn3vm::FunctionDesc unusedDelegate;
        unusedDelegate.name = "Unused";
        unusedDelegate.returnType = CObjType(typecode::kVoid);
        writer.AddDelegate(std::move(unusedDelegate));
        ryn3vm::StructDesc unusedStruct;
        unusedStruct.name = "Unused";
        writer.AddStruct(std::move(unusedStruct));
    }
    p.f = AddFunction(writer, Function("f"));
    p.g = AddFunction(writer, Function("g"));
    p.nested = AddFunction(writer, Function("nested", true));
    ryn3vm::FunctionDesc take = Function("take");
    qcfasm::AddArgument(take, Var("s", CObjType(typecode::kString)));
    qcfasm::AddArgument(take, Var("i", CObjType(typecode::kInt)));
    qcfasm::AddArgument(take, Var("r", CObjType(typecode::kRefInt)));
    qcfasm::AddLocal(take, Var("local", CObjType(typecode::kString)));
    p.take = AddFunction(writer, std::move(take));
    ryn3vm::FunctionDesc optional = Function("optional");
    qcfasm::AddArgument(optional, Var("o", OptionalOf(CObjType(typecode::kString))));
    qcfasm::AddLocal(optional, Var("", CObjType(typecode::kVoid)));
    p.optional = AddFunction(writer, std::move(optional));
    ryn3vm::FunctionDesc generic = Function("generic");
    qcfasm::AddArgument(generic, Var("t", CObjType(typecode::kGenericParam)));
    qcfasm::AddArgument(generic, Var("u", CObjType(typecode::kInt)));
    p.generic = AddFunction(writer, std::move(generic));
    ryn3vm::FunctionDesc keeper = Function("keeper");
    qcfasm::AddLocal(keeper, Var("d", CObjType(typecode::kDelegate, shifted ? 1 : 0)));
    p.keeper = AddFunction(writer, std::move(keeper));
    p.countedConstructor = AddFunction(writer, Function("Counted@0"));
    p.countedDestructor = AddFunction(writer, Function("Counted@1"));

    ryn3vm::FunctionDesc handler;
    handler.name = "Handler";
    handler.returnType = CObjType(typecode::kVoid);
    p.handler = writer.AddDelegate(std::move(handler));

    ryn3vm::StructDesc point;
    point.name = "Point";
    point.members = {Var("x", CObjType(typecode::kInt)), Var("y", CObjType(typecode::kFloat)),
                     Var("name", CObjType(typecode::kString))};
    p.point = writer.AddStruct(std::move(point));
    ryn3vm::StructDesc holder;
    holder.name = "Holder";
    holder.members = {Var("text", CObjType(typecode::kString)),
                      Var("at", CObjType(typecode::kStruct, p.point)),
                      Var("list", ArrayOf(CObjType(typecode::kInt))),
                      Var("handler", CObjType(typecode::kDelegate, p.handler))};
    p.holder = writer.AddStruct(std::move(holder));
    ryn3vm::StructDesc counted;
    counted.name = "Counted";
    counted.constructor = p.countedConstructor;
    counted.destructor = p.countedDestructor;
    counted.members = {Var("n", CObjType(typecode::kInt)), Var("s", CObjType(typecode::kString))};
    p.counted = writer.AddStruct(std::move(counted));
    ryn3vm::StructDesc node;
    node.name = "Node";
    node.members = {Var("value", CObjType(typecode::kInt)),
                    Var("next", CObjType(typecode::kRefStruct, static_cast<int>(writer.structs.size())))};
    p.node = writer.AddStruct(std::move(node));

    for (auto [name, type] : std::vector<std::pair<std::string, CObjType>>{
             {"gInt", CObjType(typecode::kInt)},
             {"gText", CObjType(typecode::kString)},
             {"gPoint", CObjType(typecode::kStruct, p.point)},
             {"gList", ArrayOf(CObjType(typecode::kInt))},
             {"gHandler", CObjType(typecode::kDelegate, p.handler)}}) {
        ryn3vm::GlobalDesc global;
        global.name = name;
        global.type = type;
        writer.AddGlobal(std::move(global));
    }
    return p;
}

// Loads the test program into `image`.
inline ::testing::AssertionResult LoadProgram(ryn3vm::CProgramImage& image, Program& p, bool shifted)
{
    qcfasm::CProgramWriter writer;
    p = WriteProgram(writer, shifted);
    const std::vector<std::uint8_t> bytes = writer.Build();
    if (!image.LoadProgram(bytes.data(), bytes.size(), "code.qcf")) {
        return ::testing::AssertionFailure() << image.GetLoadError();
    }
    return ::testing::AssertionSuccess();
}

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadProgram(image, p, false));
        table = std::make_unique<ryn3vm::CPageTable>(&image, &runner);
        ryn3vm::SetCurrentPageTable(table.get());
    }

    void TearDown() override { ryn3vm::SetCurrentPageTable(nullptr); }

    // Makes the global page as the machine does at start-up, then gives every
    // page-holding global a fresh page as the global constructor would.
    int MakeGlobals()
    {
        const int n = table->CreateGlobalPage();
        ryn3vm::CGlobalPage* global = table->GetGlobalPage(n);
        global->AttachDeclarations(ryn3vm::CDeclarations(&image.GetGlobals()));
        EXPECT_TRUE(ryn3vm::InitVariables(global->GetBlock(), global->GetDeclarations(), *table));
        for (int i = 0; i < image.GetGlobalCount(); ++i) {
            EXPECT_TRUE(ryn3vm::InitVariable(table->GetGlobalPage(n)->GetSlots() + i,
                                             image.GetGlobal(i)->type, *table, false));
        }
        return n;
    }

    Program p;
    NoticeRecorder notices;
    ryn3vm::CProgramImage image;
    CFakeCallRunner runner;
    std::unique_ptr<ryn3vm::CPageTable> table;
};

}  // namespace heaptest
