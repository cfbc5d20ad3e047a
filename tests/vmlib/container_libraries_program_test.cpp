// One assembled program that sorts, searches and shuffles its array, fires a
// delegate and fills a map through the bound "Array", "Delegate" and "HashMap"
// libraries, the way a compiled game program reaches them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "vmlib/builtin/array_library.h"
#include "vmlib/builtin/delegate_library.h"
#include "vmlib/builtin/hash_map_library.h"
#include "vmlib/vmlib_components.h"

namespace vmlibtest {
namespace {

// Builds the declaration block of the Array library as assembler text. A function's number is its
// position in the block, so each unused number still needs a line: if the filler for number 0 were
// dropped, PushBack would slide from 7 to 6 and the program would reach another handler.
std::u8string ArrayBlock()
{
    // The functions kProgram calls, keyed by their numbers in the library. A further call in the
    // program needs its entry here with the same signature the library expects.
    const std::map<int, std::string> used{
        {7, "void PushBack(ref array<int> self, int value)"},
        {17, "int Numof(ref array<int> self)"},
        {33, "ref array<int> QuickSort(ref array<int> self)"},
        {34, "ref array<int> QuickSortBy(ref array<int> self, type(95, -1) m)"},
        {37, "int Find(ref array<int> self, int value)"},
        {49, "int BinarySearch(ref array<int> self, int value)"},
        {55, "void Shuffle(ref array<int> self, int seed)"},
    };
    std::string block = ".library Array\n";
    // The bound is inclusive, which gives 76 declarations, numbered 0 to 75.
    for (int n = 0; n <= 75; ++n) {
        const auto found = used.find(n);
        block += "    .function " +
                 (found != used.end() ? found->second : "void _unused" + std::to_string(n) + "()") + "\n";
    }
    block += ".end\n";
    // The block is plain ASCII, so copying byte by byte into UTF-8 text changes nothing.
    return std::u8string(block.begin(), block.end());
}

// Globals are addressed by position: 0 is nums, 1 handlers, 2 handle and 3 out. The page number
// and position form a reference, and "Ref 1" then reads the value there; the call to Get omits
// that last step for out, since it must write to the variable. The delegate loop repeats
// CallDelegate until it leaves for the label "fired", with Twice's result still on the stack for
// Record. Both calls to Add use the same key, so the second one tests whether an existing value is
// replaced.
constexpr char8_t kProgram[] =
    u8R"qasm(
.delegate int Handler(int)
.delegate bool Comparer(int, int)
.global array<int> nums
.global Handler handlers
.global int handle
.global int out
.library Delegate
    .function void Set(ref Handler self, type(95, -1) m)
    .function void Add(ref Handler self, type(95, -1) m)
.end
.library HashMap
    .function int Create()
    .function void Delete(int h)
    .function void Clear(int h)
    .function bool Add(int h, string key, int value)
    .function void Erase(int h, string key)
    .function int Numof(int h)
    .function bool Empty(int h)
    .function bool NotEmpty(int h)
    .function bool Exist(int h, string key)
    .function bool Get(int h, string key, ref int value)
.end
.function bool Less(int a, int b)
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    IntLess
    Return
.end
.function int Twice(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntMultiplies
    Return
.end
.function void work()
    PushGlobalPageNumber
    Push 0
    Push 0
    ArrayAlloc 0
    Pop
    PushGlobalPageNumber
    Push 1
    NewDelegate
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 5
    CallHll Array, PushBack, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 3
    CallHll Array, PushBack, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 9
    CallHll Array, PushBack, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 1
    CallHll Array, PushBack, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push -1
    NewString "Less"
    StringToMethod Comparer
    CallHll Array, QuickSortBy, 0
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 5
    CallHll Array, BinarySearch, 0
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 7
    CallHll Array, Shuffle, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    CallHll Array, Numof, 0
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    CallHll Array, QuickSort, 0
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 9
    CallHll Array, Find, 0
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 1
    Ref 1
    Push -1
    NewString "Twice"
    StringToMethod Handler
    CallHll Delegate, Add, 0
    PushGlobalPageNumber
    Push 1
    Ref 1
    Push 21
    PrepareCallDelegate Handler
next:
    CallDelegate Handler, fired
    Jump next
fired:
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 2
    CallHll HashMap, Create, 0
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 2
    Ref 1
    NewString "金"
    Push 30
    CallHll HashMap, Add, 0
    Pop
    PushGlobalPageNumber
    Push 2
    Ref 1
    NewString "金"
    Push 99
    CallHll HashMap, Add, 0
    Pop
    PushGlobalPageNumber
    Push 2
    Ref 1
    NewString "金"
    PushGlobalPageNumber
    Push 3
    CallHll HashMap, Get, 0
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 3
    Ref 1
    CallHll Test, Record, 0
    Return
.end
)qasm";

// Checks the libraries through compiled calls, so argument passing and references on the machine's
// stack are covered as well as the handlers. The order after Shuffle is not checked, only that the
// count is still four; sorting again makes the later Find predictable.
TEST_F(ProgramTest, AProgramSortsSearchesFiresAndCountsThroughTheLibraries)
{
    // The list must exist before the program calls HashMap Create, and it is released once the run
    // is over.
    ASSERT_TRUE(vmlib::CreateHashMapList());
    // The names in the binding list have to match the ".library" names in the text, as they
    // connect each declaration block to its dispatcher.
    Run(ArrayBlock() + kProgram,
        [&] {
            // work has no parameters, but the argument list is still passed as a named, empty
            // vector.
            std::vector<ryn3vm::ScriptValue> none;
            vm->RunMethod(Function("work"), -1, none);
        },
        {{"Array", vmlib::ArrayDispatch},
         {"Delegate", vmlib::DelegateDispatch},
         {"HashMap", vmlib::HashMapDispatch}});
    vmlib::ReleaseHashMapList();
    // 5 at index 2 of [1, 3, 5, 9]; four elements after the shuffle; 9 last after
    // sorting again; the delegate doubles 21; the map keeps its first value 30.
    EXPECT_EQ(records, std::vector<std::int32_t>({2, 4, 3, 42, 1, 30}));
    // No step of the run, the repeated Add included, may raise a notice.
    EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace vmlibtest
