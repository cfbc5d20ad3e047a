// A running machine over an assembled program for the libraries that call back
// into the program: main calls Test.Probe, and the test's body runs inside that
// call, where the library under test can run the program's methods. Test.Hook,
// called by a method, runs the test's hook. Reports and notices are kept.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/user_notice.h"
#include "platform/host_fs.h"
#include "platform/message_box.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "support/script_arguments.h"
#include "support/vm_test_host.h"
#include "vm/array_page.h"
#include "vm/engine_callbacks.h"
#include "vm/library_table.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"
#include "vm/tessel_vm.h"
#include "vm/vm.h"

namespace vmlibtest {

// The order of the declarations fixes the numbers the dispatchers below compare with: Probe is 0,
// Hook 1, Record 2, and Pump is 2 in its own library. The text ends inside the callbacks section,
// where the source given to Run continues.
inline constexpr char8_t kProgramHead[] =
    u8R"qasm(
.library system
    .function void ResumeSave()
    .function void ResumeLoad()
    .function bool Pump()
.end
.library Test
    .function void Probe()
    .function void Hook()
    .function void Record(int value)
.end
.callbacks
)qasm";

// The machine calls libraries through plain function pointers, so the static dispatchers find the
// running test through Current(). That allows one live test at a time. A test calls Run once,
// because probed is not reset and a second program would skip its body.
class ProgramTest : public testing::Test {
protected:
    using Dispatcher = ryn3vm::ScriptValue* (*)(ryn3vm::ScriptValue*, int,
                                                std::vector<ryn3vm::ScriptArgument>*);

    void SetUp() override
    {
        // The random suffix keeps test processes running side by side out of each other's folders.
        hostFolder = std::filesystem::temp_directory_path() /
                     ("veyra-vmlib-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(hostFolder);
        ASSERT_TRUE(platform::ToEnginePath(hostFolder.string(), folder));
        // Kept so that TearDown can put the process-wide base folder back for later tests.
        oldBase = filesystem::GetBaseFolder();
        // The closing backslash is part of the folder's value here, as it is for the host's base
        // folder and save root.
        filesystem::SetBaseFolder(folder + "\\");
        host.baseFolder = folder + "\\";
        host.saveRoot = folder + "\\";
        host.codeName = folder + "\\code.qcf";
        Current() = this;
        // Answers at once with OK, so no test waits on a dialog, and keeps the text for the test
        // to check.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            notices.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }

    void TearDown() override
    {
        // The machine goes first, while the responder, Current() and the folder still exist for
        // whatever it does on its way out. The responder holds this, so it has to be removed
        // before the test object dies.
        ryn3vm::GetVMHolder().Reset();
        platform::SetMessageBoxResponder({});
        Current() = nullptr;
        filesystem::SetBaseFolder(oldBase);
        // With an error code the removal reports failure instead of throwing, so a leftover folder
        // does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(hostFolder, ignored);
    }

    // Assembles the head, the source and a main that probes once, then runs the
    // program with `body` inside the probe. Libraries named in `bound` are bound.
    void Run(const std::u8string& source, std::function<void()> body,
             std::vector<std::pair<std::string, Dispatcher>> bound = {})
    {
        std::u8string text = kProgramHead;
        text += source;
        // main comes last and does just two things: call Probe with 0 arguments, then return. A
        // test's source therefore must not define a main of its own.
        text += u8"\n.function void main()\n    CallHll Test, Probe, 0\n    Return\n.end\n";
        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        // The UTF-8 text is copied byte by byte, since the assembler takes a plain string.
        const bool assembled = assembler.Assemble(std::string(text.begin(), text.end()), "t.qasm", writer);
        // The messages are reported before the assertion below, which would otherwise leave the
        // function without showing them.
        for (const std::string& error : assembler.GetErrors()) {
            ADD_FAILURE() << error;
        }
        ASSERT_TRUE(assembled);
        const std::vector<std::uint8_t> bytes = writer.Build();
        // The program travels through a file because the machine is told of it by the host's
        // codeName.
        ASSERT_TRUE(filesystem::WriteFileFromMemory(host.codeName, bytes.data(),
                                                    static_cast<std::int32_t>(bytes.size())));
        // Stored before the machine starts: the binder reads libraries and the probe runs from
        // inside vm->Run().
        probe = std::move(body);
        libraries = std::move(bound);
        ASSERT_TRUE(ryn3vm::CreateVM(0));
        vm = ryn3vm::GetCurrentMachine();
        // Captures nothing and so goes through Current() for the test's own libraries.
        vm->SetLibraryBinder([](ryn3vm::CProgramImage& program) {
            for (int i = 0; i < program.GetLibraryCount(); ++i) {
                ryn3vm::LibraryDesc* library = program.GetLibrary(i);
                if (library->name == "Test") {
                    library->dispatcher = &ProgramTest::TestDispatch;
                } else if (library->name == "system") {
                    library->dispatcher = &ProgramTest::SystemDispatch;
                }
                // Runs after the built-in choices, so a test can replace even Test or system by
                // naming it in `bound`.
                for (const auto& [name, dispatcher] : Current()->libraries) {
                    if (library->name == name) {
                        library->dispatcher = dispatcher;
                    }
                }
            }
            return true;
        });
        // Takes the place of the error dialog: the message is kept and 0 is returned as the
        // choice.
        vm->SetErrorPresenter([this](usernotice::CVMErrorDialog& dialog, std::vector<std::string>&) {
            errors.push_back(dialog.message);
            return 0;
        });
        ASSERT_TRUE(vm->Init(&host, &host));
        vm->Run();
        // The checks live in the body, so a program that stopped before main reached Probe would
        // otherwise pass without checking anything.
        EXPECT_TRUE(probed) << "the program never reached the probe";
    }

    ryn3vm::CPageTable& Table() { return *ryn3vm::GetCurrentPageTable(); }

    // An unknown name fails the test but does not stop it; the caller goes on with -1.
    int Function(const std::string& name)
    {
        const ryn3vm::FunctionDesc* function = vm->GetProgram().FindFunction(name);
        EXPECT_NE(function, nullptr) << name;
        return function != nullptr ? function->number : -1;
    }

    // A method argument naming a plain function of the program.
    ryn3vm::ScriptArgument Method(const std::string& name)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kMethod);
        argument.value = static_cast<std::uint32_t>(Function(name));
        // No page stands behind the method, as it is a plain function and not one of an object.
        argument.page = -1;
        return argument;
    }

    static ryn3vm::ScriptArgument Int(std::int32_t value) { return scriptargs::Int(value); }
    static ryn3vm::ScriptArgument Float(float value) { return scriptargs::Float(value); }
    static ryn3vm::ScriptArgument Bool(bool value) { return scriptargs::Bool(value); }
    // Each call creates a new string page, so two arguments with equal text do not share one. It
    // needs a running machine and therefore belongs inside the probe.
    ryn3vm::ScriptArgument String(const std::string& text)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(ryn3vm::typecode::kString);
        argument.page = Table().CreateStringPage(text);
        return argument;
    }
    // A reference to the array page, holding a page reference as a popped one does.
    ryn3vm::ScriptArgument ArrayRef(int page)
    {
        ryn3vm::ScriptArgument argument;
        ryn3vm::CArrayPage* array = Table().GetArrayPage(page);
        // The reference's type carries the element type. Where the page is no array, int stands in
        // so that the descriptor is still complete.
        argument.descriptor = ryn3vm::CObjType(
            ryn3vm::typecode::kRefArray, -1,
            {array != nullptr ? array->GetElementTypeRef() : ryn3vm::CObjType(ryn3vm::typecode::kInt)});
        // The argument gets a reference of its own beside the one the test holds. A negative page
        // is a null reference and has nothing to count.
        if (page >= 0) {
            Table().AddRef(page);
        }
        argument.page = page;
        return argument;
    }

    int NewArray(const ryn3vm::CObjType& element, int count)
    {
        const int page = Table().CreateArrayPage(element);
        // With a count of 0 the page stays unallocated, so NewInts({}) and its siblings give an
        // array without storage.
        if (count > 0) {
            EXPECT_TRUE(Table().GetArrayPage(page)->Alloc(count));
        }
        return page;
    }
    // Storage for all the values is made first, because the setters write to elements that already
    // exist.
    int NewInts(const std::vector<std::int32_t>& values)
    {
        const int page = NewArray(ryn3vm::CObjType(ryn3vm::typecode::kInt), static_cast<int>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i) {
            Table().GetArrayPage(page)->SetInt(static_cast<int>(i), values[i]);
        }
        return page;
    }
    int NewFloats(const std::vector<float>& values)
    {
        const int page =
            NewArray(ryn3vm::CObjType(ryn3vm::typecode::kFloat), static_cast<int>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i) {
            Table().GetArrayPage(page)->SetFloat(static_cast<int>(i), values[i]);
        }
        return page;
    }
    int NewTexts(const std::vector<std::string>& texts)
    {
        const int page =
            NewArray(ryn3vm::CObjType(ryn3vm::typecode::kString), static_cast<int>(texts.size()));
        for (std::size_t i = 0; i < texts.size(); ++i) {
            Table().GetArrayPage(page)->SetString(static_cast<int>(i), texts[i].c_str());
        }
        return page;
    }
    std::vector<std::int32_t> Ints(int page)
    {
        std::vector<std::int32_t> values;
        ryn3vm::CArrayPage* array = Table().GetArrayPage(page);
        // Testing the pointer in the condition turns a page that is no array into an empty result
        // instead of a crash. Floats and Texts do the same.
        for (int i = 0; array != nullptr && i < array->GetCount(); ++i) {
            values.push_back(*array->GetIntPointer(i));
        }
        return values;
    }
    std::vector<float> Floats(int page)
    {
        std::vector<float> values;
        ryn3vm::CArrayPage* array = Table().GetArrayPage(page);
        for (int i = 0; array != nullptr && i < array->GetCount(); ++i) {
            values.push_back(*array->GetFloatPointer(i));
        }
        return values;
    }
    std::vector<std::string> Texts(int page)
    {
        std::vector<std::string> texts;
        ryn3vm::CArrayPage* array = Table().GetArrayPage(page);
        for (int i = 0; array != nullptr && i < array->GetCount(); ++i) {
            // An element is a string page of its own, so the text is copied out and outlives later
            // changes to the array.
            texts.emplace_back(array->GetString(i)->GetText());
        }
        return texts;
    }

    // Calls a dispatcher directly, without script code. The arguments enter the frame in the order
    // written, so the first is frame[0].
    template <class... A>
    ryn3vm::ScriptValue Call(Dispatcher dispatch, int function, A&&... arguments)
    {
        std::vector<ryn3vm::ScriptArgument> frame;
        (frame.push_back(std::forward<A>(arguments)), ...);
        ryn3vm::ScriptValue result;
        // A marker type: a dispatcher that forgets to fill in the result leaves 99, which IntOf
        // and BoolOf then reject.
        result.type = 99;
        // A dispatcher must hand back the very result it was given.
        EXPECT_EQ(dispatch(&result, function, &frame), &result);
        return result;
    }

    static std::int32_t IntOf(const ryn3vm::ScriptValue& value)
    {
        EXPECT_EQ(value.type, ryn3vm::typecode::kInt);
        // The value is read as signed, so 0xFFFFFFFF comes back as -1. A wrong type is reported,
        // but the number is still returned.
        return static_cast<std::int32_t>(value.value);
    }
    static bool BoolOf(const ryn3vm::ScriptValue& value)
    {
        EXPECT_EQ(value.type, ryn3vm::typecode::kBool);
        return value.value != 0;
    }

    // Returns a reference to the pointer, so SetUp and TearDown can assign through it. The local
    // static gives the header one shared pointer with no separate definition.
    static ProgramTest*& Current()
    {
        static ProgramTest* current = nullptr;
        return current;
    }

    static ryn3vm::ScriptValue* TestDispatch(ryn3vm::ScriptValue* result, int function,
                                             std::vector<ryn3vm::ScriptArgument>* frame)
    {
        ProgramTest& test = *Current();
        if (function == 0 && !test.probed) {
            // Set before the body runs, so a script method called from the body that calls Probe
            // again does not start it a second time.
            test.probed = true;
            test.probe();
        } else if (function == 1 && test.hook) {
            // The hook can be replaced between calls; while it is empty, Test.Hook does nothing.
            test.hook();
        } else if (function == 2 && !frame->empty()) {
            // Values are kept in call order, which lets a test check the sequence in which its
            // methods ran.
            test.records.push_back((*frame)[0].GetInt());
        }
        *result = ryn3vm::ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
        return result;
    }

    // Function 2 is Pump, the one declared to return a bool, and it answers true. The others get a
    // void result so the machine sees the declared type.
    static ryn3vm::ScriptValue* SystemDispatch(ryn3vm::ScriptValue* result, int function,
                                               std::vector<ryn3vm::ScriptArgument>*)
    {
        *result = function == 2 ? ryn3vm::ScriptValue::MakeBool(true)
                                : ryn3vm::ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
        return result;
    }

    std::filesystem::path hostFolder;
    std::string folder;
    std::string oldBase;
    vmtest::CVMTestHost host;
    // Not owned: the machine belongs to the holder that TearDown resets. It is null until Run has
    // created one.
    ryn3vm::CTesselVM* vm = nullptr;
    std::function<void()> probe;
    std::function<void()> hook;
    bool probed = false;
    std::vector<std::pair<std::string, Dispatcher>> libraries;
    std::vector<std::string> errors;
    std::vector<std::string> notices;
    std::vector<std::int32_t> records;
};

}  // namespace vmlibtest
