// The "Array" library's sorts against the standard sorts on the same data, best of
// three: the quicksort (33) against std::sort and the insertion sort (30) against
// std::stable_sort on a million ints, and the quicksort by a method (34) on struct
// pages against std::sort calling the same method through the machine, so both
// pay the same program calls and the ratio is the library's own cost.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../common/bench_host.h"
#include "../figure.h"
#include "base/file.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "platform/host_fs.h"
#include "platform/message_box.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "support/vm_test_host.h"
#include "vm/array_page.h"
#include "vm/engine_callbacks.h"
#include "vm/page_interfaces.h"
#include "vm/page_table.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/tessel_vm.h"
#include "vm/vm.h"
#include "vmlib/builtin/array_library.h"

namespace {

namespace typecode = ryn3vm::typecode;
using ryn3vm::CObjType;

// Number of turns BestOfEach gives each side. With 3, the library and the reference run as L R L R
// L R, and the smallest time of each is kept.
constexpr int kRuns = 3;
// The printed names in IntCases and StructCase spell out 1000000 and 200000 as text, so a change
// to kInts or kThings has to be made there too.
constexpr int kInts = 1000000;
constexpr int kThings = 200000;
// Calls of KeyLessCounted, raised by Probe through function 1. StructCase sets it to zero just
// before the one sort that it counts.
long g_counted = 0;

// The order of declarations matters: Probe and System tell their functions apart by position, so
// Count is 1 in Test and Pump is 2 in system. KeyLess reads local slot 0 to get the page of a,
// then slot 0 of that page, its key; it does the same with slot 1 for b and leaves a.key < b.key.
// KeyLessCounted gives the same answer after one extra call to Count.
constexpr char kProgram[] = R"qasm(
.library system
    .function void ResumeSave()
    .function void ResumeLoad()
    .function bool Pump()
.end
.library Test
    .function void Probe()
    .function void Count()
.end
.callbacks
.struct Thing
    .member int key
    .member string name
.end
.function bool KeyLess(ref Thing a, ref Thing b)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    Push 0
    Ref 1
    IntLess
    Return
.end
.function bool KeyLessCounted(ref Thing a, ref Thing b)
    CallHll Test, Count, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    Push 0
    Ref 1
    IntLess
    Return
.end
.function void main()
    CallHll Test, Probe, 0
    Return
.end
)qasm";

// The steady clock never steps back, so a difference of two readings cannot be negative.
double Seconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

// The best of each, run in turns so that a change in the machine's load falls on both.
template <class Library, class Reference>
std::pair<double, double> BestOfEach(Library&& library, Reference&& reference)
{
    // 1e30 seconds is above any real run, so the first turn always replaces it.
    std::pair<double, double> best{1e30, 1e30};
    for (int k = 0; k < kRuns; ++k) {
        best.first = std::min(best.first, library());
        best.second = std::min(best.second, reference());
    }
    return best;
}

// Takes the element type from the page itself, so the same helper serves the int and the struct
// array. The added reference belongs to the argument and is separate from the one the caller gives
// up with Release at the end.
ryn3vm::ScriptArgument ArrayRef(ryn3vm::CPageTable& table, int page)
{
    ryn3vm::ScriptArgument argument;
    argument.descriptor = CObjType(typecode::kRefArray, -1, {table.GetArrayPage(page)->GetElementTypeRef()});
    table.AddRef(page);
    argument.page = page;
    return argument;
}

ryn3vm::ScriptArgument Method(int function)
{
    ryn3vm::ScriptArgument argument;
    argument.descriptor = CObjType(typecode::kMethod);
    argument.value = static_cast<std::uint32_t>(function);
    argument.page = -1;
    return argument;
}

// Takes the frame by value, built by the caller beforehand, so that only the dispatch lies between
// the two clock readings. The frame is destroyed after the second reading.
double CallArray(int function, std::vector<ryn3vm::ScriptArgument> frame)
{
    ryn3vm::ScriptValue result;
    const double start = Seconds();
    vmlib::ArrayDispatch(&result, function, &frame);
    return Seconds() - start;
}

// Both times come in seconds. For example 0.120 and 0.100 print as 120.0 ms, 100.0 ms and ratio
// 1.20; above 1 the library is the slower one.
void Report(const char* name, double library, double reference)
{
    std::printf("%s: library %.1f ms, reference %.1f ms, ratio %.2f\n", name, library * 1000.0,
                reference * 1000.0, library / reference);
    bench::PrintTimeFigure(bench::FigureName("array_sort", name).c_str(), library * 1000.0,
                           reference * 1000.0, "-");
}

void IntCases(ryn3vm::CPageTable& table)
{
    // The fixed seed gives the same sequence on each run of the benchmark, so figures from
    // different builds compare equal work.
    std::mt19937 random(20261214);
    std::vector<std::int32_t> data(kInts);
    for (std::int32_t& value : data) {
        value = static_cast<std::int32_t>(random());
    }
    const int page = table.CreateArrayPage(CObjType(typecode::kInt));
    ryn3vm::CArrayPage* array = table.GetArrayPage(page);
    array->Alloc(kInts);
    // Copies 1000000 × 4 bytes over the page in one go, which relies on int elements lying next to
    // each other in 4 bytes each. It must run before each library sort: the sort works in place,
    // and later turns would otherwise time sorted input.
    const auto fill = [&] { std::memcpy(array->GetElementPointer(0), data.data(), data.size() * 4); };
    for (const auto& [function, name] :
         {std::pair{33, "quicksort 1000000 ints (33) vs std::sort"},
          std::pair{30, "insertion sort 1000000 ints (30) vs std::stable_sort"}}) {
        const auto [library, reference] = BestOfEach(
            [&] {
                fill();
                std::vector<ryn3vm::ScriptArgument> frame;
                frame.push_back(ArrayRef(table, page));
                return CallArray(function, std::move(frame));
            },
            [&] {
                // Copied before the clock starts, so the copy is not timed and data keeps its
                // unsorted order for the next turn.
                std::vector<std::int32_t> copy = data;
                const double start = Seconds();
                if (function == 33) {
                    std::sort(copy.begin(), copy.end());
                } else {
                    std::stable_sort(copy.begin(), copy.end());
                }
                return Seconds() - start;
            });
        Report(name, library, reference);
    }
    table.Release(page);
}

void StructCase(ryn3vm::CTesselVM& vm, ryn3vm::CPageTable& table)
{
    // Both names have to match the declarations in kProgram.
    const int thing = vm.GetProgram().FindStructNumber("Thing");
    const int keyLess = vm.GetProgram().FindFunction("KeyLess")->number;
    std::mt19937 random(7);
    std::vector<std::int32_t> keys(kThings);
    for (std::int32_t& key : keys) {
        // Keys fall in 0 to 99999 for 200000 structs, so equal keys are certain and the sorts have
        // to deal with ties.
        key = static_cast<std::int32_t>(random() % 100000);
    }
    const int page = table.CreateArrayPage(CObjType(typecode::kStruct, thing));
    ryn3vm::CArrayPage* array = table.GetArrayPage(page);
    array->Alloc(kThings);
    std::vector<int> original(kThings);
    for (int i = 0; i < kThings; ++i) {
        // An element of a struct array holds the page number of its struct. The initial order is
        // kept here to undo each sort.
        original[static_cast<std::size_t>(i)] = array->GetElementPointer(i)[0];
        array->GetStruct(i)->SetString(1, ("name" + std::to_string(i)).c_str());
    }
    // Restores the page number first, then writes the key through that element, so key i lands in
    // the same struct each time and both sides start from the same arrangement.
    const auto reset = [&] {
        for (int i = 0; i < kThings; ++i) {
            array->GetElementPointer(i)[0] = original[static_cast<std::size_t>(i)];
            array->GetStruct(i)->SetInt(0, keys[static_cast<std::size_t>(i)]);
        }
    };
    long calls = 0;
    const ryn3vm::ScriptArgument method = Method(keyLess);
    const auto [library, reference] = BestOfEach(
        [&] {
            reset();
            std::vector<ryn3vm::ScriptArgument> frame;
            frame.push_back(ArrayRef(table, page));
            frame.push_back(Method(keyLess));
            return CallArray(34, std::move(frame));
        },
        [&] {
            reset();
            // The reference sorts this copy of the page numbers and leaves the array page itself
            // alone.
            std::vector<int> pages = original;
            // Cleared each turn, so after the last one it holds the calls of a single sort rather
            // than the sum of three.
            calls = 0;
            const double start = Seconds();
            std::sort(pages.begin(), pages.end(), [&](int a, int b) {
                ++calls;
                // The argument list is built anew for each comparison, within the timed part. a
                // goes first, so true means that a's key is the smaller.
                std::vector<ryn3vm::ScriptValue> arguments;
                arguments.reserve(2);
                arguments.push_back(ryn3vm::ScriptValue::MakeRefStruct(a));
                arguments.push_back(ryn3vm::ScriptValue::MakeRefStruct(b));
                return method.InvokeMethod(arguments).GetBool();
            });
            return Seconds() - start;
        });
    Report("quicksort by method 200000 structs (34) vs std::sort calling the method", library, reference);
    // Untimed: how many calls the library's steps make, through a method that counts.
    reset();
    // The input is the same as in the timed turns and KeyLessCounted answers as KeyLess does, so
    // this count also applies to the timed sorts.
    g_counted = 0;
    std::vector<ryn3vm::ScriptArgument> counted;
    counted.push_back(ArrayRef(table, page));
    counted.push_back(Method(vm.GetProgram().FindFunction("KeyLessCounted")->number));
    CallArray(34, std::move(counted));
    // Divides the best time by the calls of one sort: 0.4 s over 4000000 calls would print 100 ns
    // each. It includes the sort's own steps as well as the calls.
    std::printf("program calls: library %ld (%.0f ns each), reference %ld (%.0f ns each)\n", g_counted,
                library * 1e9 / static_cast<double>(g_counted), calls,
                reference * 1e9 / static_cast<double>(calls));
    table.Release(page);
}

// Serves the Test library. Function 1 only counts; function 0 runs all the cases from inside the
// running program, where the current machine and page table exist and program methods can be
// invoked.
ryn3vm::ScriptValue* Probe(ryn3vm::ScriptValue* result, int function, std::vector<ryn3vm::ScriptArgument>*)
{
    *result = ryn3vm::ScriptValue::MakeTyped(typecode::kVoid);
    if (function == 1) {
        ++g_counted;
        return result;
    }
    ryn3vm::CTesselVM& vm = *ryn3vm::GetCurrentMachine();
    ryn3vm::CPageTable& table = *ryn3vm::GetCurrentPageTable();
    IntCases(table);
    StructCase(vm, table);
    return result;
}

// Answers true to Pump, function 2, and void to the two others.
ryn3vm::ScriptValue* System(ryn3vm::ScriptValue* result, int function, std::vector<ryn3vm::ScriptArgument>*)
{
    *result =
        function == 2 ? ryn3vm::ScriptValue::MakeBool(true) : ryn3vm::ScriptValue::MakeTyped(typecode::kVoid);
    return result;
}

}  // namespace

int main()
{
    bench::CBenchHost setup("veyra-bench-array-sort");
    if (!setup.IsValid()) {
        return 1;
    }
    vmtest::CVMTestHost& mainSystem = setup.host;
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    if (!assembler.Assemble(kProgram, "array_sort.qasm", writer)) {
        for (const std::string& error : assembler.GetErrors()) {
            std::fprintf(stderr, "%s\n", error.c_str());
        }
        return 1;
    }
    const std::vector<std::uint8_t> bytes = writer.Build();
    if (!filesystem::WriteFileFromMemory(mainSystem.codeName, bytes.data(),
                                         static_cast<std::int32_t>(bytes.size()))) {
        return 1;
    }
    ryn3vm::CreateVM(0);
    ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine();
    // Any library not named Test gets System, so a library added to kProgram needs its own case
    // here.
    vm->SetLibraryBinder([](ryn3vm::CProgramImage& program) {
        for (int i = 0; i < program.GetLibraryCount(); ++i) {
            ryn3vm::LibraryDesc* library = program.GetLibrary(i);
            library->dispatcher = library->name == "Test" ? &Probe : &System;
        }
        return true;
    });
    // The message left out reports that main has ended, which is the normal finish here; other
    // messages go to stderr.
    vm->SetErrorPresenter([](usernotice::CVMErrorDialog& dialog, std::vector<std::string>&) {
        if (dialog.message != "main関数の処理が終わりました"_sj) {
            std::fprintf(stderr, "%s\n", dialog.message.c_str());
        }
        return 0;
    });
    if (!vm->Init(&mainSystem, &mainSystem)) {
        return 1;
    }
    // Runs the program's main, which calls Probe, so all measuring and printing happens within
    // this call.
    vm->Run();
    // The machine was given pointers to mainSystem, so it is torn down while setup still exists.
    // vm must not be used after this.
    ryn3vm::GetVMHolder().Reset();
    return 0;
}
