/*
 * Turns an assembled text program into a code file in a temporary folder, starts the machine on it
 * and records what the program and the machine do. A test calls Assemble, then Start or
 * StartAndRun, and then compares the recorded lists. Init reaches the binder, which ties the
 * program's libraries by name to static dispatchers. Those are plain functions with no context
 * argument, so they find the running test through one file-level pointer, set in SetUp and cleared
 * in TearDown.
 */
#include "machine_fixture.h"

#include <algorithm>

#include "vm/library_table.h"
#include "vm/page_interfaces.h"

namespace vmtest {

namespace {

// Set only between SetUp and TearDown. The dispatchers and RecordFromLibrary use it without a null
// check, so no machine may run outside that span.
MachineTest* g_current = nullptr;

// The "Pure" library: handlers that never reach the machine, as a library of
// computations declares them (plain functions, served from the words too), plus one
// that records and one that answers nothing.
std::int32_t PureLarger(std::int32_t x, std::int32_t y)
{
    return std::max(x, y);
}

float PureHalf(float x)
{
    return x / 2;
}

// Packs both arguments into one record so that a single number shows whether each arrived in its
// place: Note(3, 0.5) records 3 * 100 + 5 = 305.
void PureNote(std::int32_t value, float tenths)
{
    MachineTest::RecordFromLibrary(value * 100 + static_cast<std::int32_t>(tenths * 10));
}

std::int32_t PurePick(bool first, std::int32_t a, std::int32_t b)
{
    return first ? a : b;
}

// Declared to the program as returning int but answers none, the same result that function 4 of
// the "Test" library leaves to signal failure.
ryn3vm::ScriptValue PureNothing(const ryn3vm::CCallFrame&)
{
    return ryn3vm::ScriptValue::MakeNone();
}

// The leading number is the one the dispatcher receives. Nothing is entered by hand because it
// takes the call frame itself, while the others are ordinary C++ functions wrapped by
// PlainFunction.
const ryn3vm::SLibraryFunction kPureFunctions[] = {
    ryn3vm::PlainFunction<&PureLarger>(0, "Larger", "int Larger(int x, int y)"),
    ryn3vm::PlainFunction<&PureHalf>(1, "Half", "float Half(float x)"),
    ryn3vm::PlainFunction<&PureNote>(2, "Note", "void Note(int value, float tenths)"),
    {3, "Nothing", "int Nothing()", &PureNothing},
    ryn3vm::PlainFunction<&PurePick>(4, "Pick", "int Pick(bool first, int a, int b)"),
};
const ryn3vm::CLibraryTable kPureTable("Pure", kPureFunctions);

}  // namespace

// A static member, so that the free handler above can add to records, which is protected.
void MachineTest::RecordFromLibrary(std::int32_t value)
{
    g_current->records.push_back(value);
}

// Public, unlike the other two dispatchers, because code outside the class takes its address:
// kPureDirect and the binder below.
ryn3vm::ScriptValue* MachineTest::PureDispatch(ryn3vm::ScriptValue* result, int function,
                                               std::vector<ryn3vm::ScriptArgument>* frame)
{
    return kPureTable.Dispatch(result, function, frame);
}

namespace {

// Takes effect through its construction alone, as no other line here names it. It must stay below
// kPureTable, since objects in one source file are initialised in the order they are defined.
const ryn3vm::CDirectHandlers kPureDirect(&MachineTest::PureDispatch, kPureTable, false,
                                          ryn3vm::MachineReach::kNever);

// Matches by name, so a program may declare the libraries in any order. A library with another
// name keeps the dispatcher it had, and binding still succeeds. The two protected dispatchers come
// in as parameters because this function has no access to them.
bool BindTestLibraries(ryn3vm::CProgramImage& program, ryn3vm::HllDispatcher test,
                       ryn3vm::HllDispatcher system)
{
    for (int i = 0; i < program.GetLibraryCount(); ++i) {
        ryn3vm::LibraryDesc* library = program.GetLibrary(i);
        if (library->name == "Test") {
            library->dispatcher = test;
        } else if (library->name == "system") {
            library->dispatcher = system;
        } else if (library->name == "Pure") {
            library->dispatcher = &MachineTest::PureDispatch;
        }
    }
    return true;
}

}  // namespace

void MachineTest::SetUp()
{
    // The random number keeps the folders of separate runs apart.
    hostFolder =
        std::filesystem::temp_directory_path() / ("veyra-vm-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(hostFolder);
    ASSERT_TRUE(platform::ToEnginePath(hostFolder.string(), folder));
    m_oldBase = filesystem::GetBaseFolder();
    // The base folder is process-wide, hence the saved old value. The trailing backslash lets file
    // names be appended directly.
    filesystem::SetBaseFolder(folder + "\\");
    host.baseFolder = folder + "\\";
    host.saveRoot = folder + "\\";
    host.codeName = folder + "\\code.qcf";
    g_current = this;
    // Reads noticeAnswer when a notice appears, so a test can change it at any time after SetUp.
    // It captures this test and therefore must be taken out in TearDown.
    platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
        notices.push_back(request.text);
        return noticeAnswer;
    });
}

void MachineTest::TearDown()
{
    // The machine goes first, while the responder and g_current are still in place for anything
    // its end may trigger; vm is a plain pointer and would dangle.
    ryn3vm::GetVMHolder().Reset();
    vm = nullptr;
    platform::SetMessageBoxResponder({});
    g_current = nullptr;
    filesystem::SetBaseFolder(m_oldBase);
    // The error_code form reports a failed removal instead of throwing, so a leftover folder does
    // not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(hostFolder, ignored);
}

// The library text goes first, which fixes the numbering: struct 0 is Thing whatever the source
// declares.
void MachineTest::Assemble(const std::u8string& source, bool withCallbacks)
{
    std::u8string text = kLibraries;
    if (withCallbacks) {
        text += u8".callbacks\n";
    }
    text += source;
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    const bool assembled = assembler.Assemble(std::string(text.begin(), text.end()), "t.qasm", writer);
    // Reported before the assertion below, which leaves the function, so that every assembler
    // message shows up in the test output.
    for (const std::string& error : assembler.GetErrors()) {
        ADD_FAILURE() << error;
    }
    ASSERT_TRUE(assembled);
    Write(writer);
}

// Writes to host.codeName as it is now; a test that redirects codeName must do so with this order
// in mind.
void MachineTest::Write(const qcfasm::CProgramWriter& writer)
{
    const std::vector<std::uint8_t> bytes = writer.Build();
    ASSERT_TRUE(filesystem::WriteFileFromMemory(host.codeName, bytes.data(),
                                                static_cast<std::int32_t>(bytes.size())));
}

// Binder and presenter are installed before Init, because Init already runs the global
// constructor, which may call libraries or raise errors.
bool MachineTest::Start()
{
    ryn3vm::CreateVM(0);
    vm = ryn3vm::GetCurrentMachine();
    vm->SetLibraryBinder([](ryn3vm::CProgramImage& program) {
        return BindTestLibraries(program, &MachineTest::TestDispatch, &MachineTest::SystemDispatch);
    });
    vm->SetErrorPresenter([this](usernotice::CVMErrorDialog& dialog, std::vector<std::string>& callStack) {
        errors.push_back(dialog.message);
        callStacks.push_back(callStack);
        // A report that does not allow continuing is answered 0 whatever the test asked for, and
        // the skip box is ticked only along with a non-zero answer.
        const int answer = dialog.continueAllowed ? presenterAnswer : 0;
        dialog.skipFromNowOn = answer != 0 && tickSkip;
        return answer;
    });
    return vm->Init(&host, &host);
}

bool MachineTest::StartAndRun()
{
    if (!Start()) {
        return false;
    }
    return vm->Run();
}

// Case numbers follow the order of the functions in kLibraries, so new functions belong at the end
// of both. Void functions still store a void-typed value, because a result left as none means
// failure.
ryn3vm::ScriptValue* MachineTest::TestDispatch(ryn3vm::ScriptValue* result, int function,
                                               std::vector<ryn3vm::ScriptArgument>* frame)
{
    MachineTest& test = *g_current;
    auto& arguments = *frame;
    switch (function) {
        case 0:
            test.records.push_back(arguments[0].GetInt());
            *result = ryn3vm::ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
            break;
        case 1:
            test.texts.push_back(arguments[0].GetString());
            *result = ryn3vm::ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
            break;
        case 2: {
            // Goes through the machine's own interface instead of adding to errors directly, so
            // the report takes the machine's path.
            auto* box = static_cast<IErrorMsgBox*>(test.vm->GetInterface(&IID_IErrorMsgBox));
            box->ShowError(arguments[0].GetString().c_str());
            *result = ryn3vm::ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
            break;
        }
        case 3:
            *result = ryn3vm::ScriptValue::MakeInt(test.vm->GetPageTable().CreateStructPage(0, false));
            break;
        case 5: {
            // Calls back into the program while its own library call is still open.
            const ryn3vm::ScriptArgument rate = ryn3vm::CallGetMessageSpeedRate();
            test.speedRates.push_back(rate.GetFloat());
            *result = ryn3vm::ScriptValue::MakeFloat(rate.GetFloat());
            break;
        }
        case 6:
            ryn3vm::CallMessage(arguments[0].GetInt(), 0, "");
            *result = ryn3vm::ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
            break;
        case 7: {
            auto* box = static_cast<IErrorMsgBox*>(test.vm->GetInterface(&IID_IErrorMsgBox));
            box->ShowError(("error " + std::to_string(arguments[0].GetInt())).c_str());
            *result = ryn3vm::ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
            break;
        }
        case 8: {
            // Records its depth, lets the program's message function call it one
            // level deeper, then records its own arguments again, which the calls
            // nested inside must have left as they were.
            const std::int32_t depth = arguments[0].GetInt();
            test.records.push_back(depth);
            if (depth > 0) {
                ryn3vm::CallMessage(depth, 0, "");
            }
            // Read from the frame again, not from depth, since the local copy would hide an
            // overwritten frame. Nest(2, 1.5) ends by recording 2 and 3 and answers 20.
            test.records.push_back(arguments[0].GetInt());
            test.records.push_back(static_cast<std::int32_t>(arguments[1].GetFloat() * 2));
            *result = ryn3vm::ScriptValue::MakeInt(depth * 10);
            break;
        }
        case 9: {
            // Records what the references hold and the reference count of the first
            // one's page (-1 for a reference to nothing), then steps each variable:
            // count + 1, scale * 2, flag flipped.
            std::int32_t* count = arguments[0].GetRefInt();
            float* scale = arguments[1].GetRefFloat();
            std::int32_t* flag = arguments[2].GetRefBool();
            test.records.push_back(count != nullptr ? *count : -1);
            test.records.push_back(scale != nullptr ? static_cast<std::int32_t>(*scale * 10) : -1);
            test.records.push_back(flag != nullptr ? *flag : -1);
            // The page number is looked up only when the reference resolves.
            test.records.push_back(count != nullptr ? test.vm->GetPageTable().GetRefCount(arguments[0].page)
                                                    : -1);
            if (count != nullptr) {
                ++*count;
            }
            if (scale != nullptr) {
                *scale *= 2;
            }
            // The flag is held as a 32-bit integer; the comparison leaves exactly 0 or 1 whatever
            // non-zero value it had.
            if (flag != nullptr) {
                *flag = *flag != 0 ? 0 : 1;
            }
            *result = ryn3vm::ScriptValue::MakeBool(count != nullptr && scale != nullptr && flag != nullptr);
            break;
        }
        case 10: {
            // Records both pages' reference counts and the pages in the table, keeps
            // both texts, appends the text to self and answers the text's length.
            ryn3vm::CPageTable& table = test.vm->GetPageTable();
            test.records.push_back(table.GetRefCount(arguments[0].page));
            test.records.push_back(table.GetRefCount(arguments[1].page));
            test.records.push_back(table.GetPageCount());
            IString* self = arguments[0].GetStringPage();
            // A separate copy, so appending to self cannot change it even if both arguments name
            // one page. With self "ab" and text "cd", self becomes "abcd" and the answer is 2.
            const std::string text = arguments[1].GetString();
            test.texts.push_back(self != nullptr ? self->GetText() : "(none)");
            test.texts.push_back(text);
            if (self != nullptr) {
                self->SetText((std::string(self->GetText()) + text).c_str());
            }
            *result = ryn3vm::ScriptValue::MakeInt(static_cast<std::int32_t>(text.size()));
            break;
        }
        case 11:
            test.records.push_back(static_cast<std::int32_t>(arguments[0].GetFloat() * 10));
            *result = ryn3vm::ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
            break;
        default:
            // Function 4 fails: the result stays none.
            break;
    }
    return result;
}

// The pump's answer becomes the program's value to branch on. Other numbers leave the result
// untouched.
ryn3vm::ScriptValue* MachineTest::SystemDispatch(ryn3vm::ScriptValue* result, int function,
                                                 std::vector<ryn3vm::ScriptArgument>*)
{
    if (function == 2) {
        *result = ryn3vm::ScriptValue::MakeBool(g_current->vm->PumpWindowMessages());
    }
    return result;
}

}  // namespace vmtest
