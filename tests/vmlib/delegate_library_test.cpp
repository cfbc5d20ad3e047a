/*
 * Tests the library functions that edit and query a delegate, an ordered list of function numbers
 * without duplicates. Each test runs inside a small loaded program, because method arguments and
 * the text form depend on that program's functions. Calls go to the dispatcher by number, and the
 * results are read either from the returned value or directly from the delegate's page.
 */
#include "vmlib/builtin/delegate_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_fixture.h"
#include "vm/delegate_page.h"

namespace vmlibtest {
namespace {

namespace typecode = ryn3vm::typecode;
using ryn3vm::ScriptValue;

// The bodies are empty because the tests do not fire the delegates; what counts is that each
// function has a number and a name.
constexpr char8_t kDelegateMethods[] =
    u8R"qasm(
.function void First()
    Return
.end
.function void Second()
    Return
.end
)qasm";

class DelegateLibraryTest : public ProgramTest {
protected:
    template <class... A>
    ScriptValue Delegate(int function, A&&... arguments)
    {
        return Call(vmlib::DelegateDispatch, function, std::forward<A>(arguments)...);
    }
    // Gives the argument a count of its own on the page, apart from the one the test relies on for
    // later calls. A negative number stands for no page and has no count to raise.
    ryn3vm::ScriptArgument Ref(int page)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = ryn3vm::CObjType(typecode::kRefDelegate);
        if (page >= 0) {
            Table().AddRef(page);
        }
        argument.page = page;
        return argument;
    }
    // Reads the page itself rather than asking the library, so order can be checked. The page must
    // be a live delegate page.
    std::vector<int> Functions(int page)
    {
        std::vector<int> functions;
        ryn3vm::CDelegatePage* delegate = Table().GetDelegatePage(page);
        for (int i = 0; i < delegate->GetCount(); ++i) {
            functions.push_back(delegate->GetFunction(i));
        }
        return functions;
    }
    std::string TextOf(const ScriptValue& value)
    {
        EXPECT_EQ(value.type, typecode::kString);
        ryn3vm::CStringPage* page = Table().GetStringPage(value.page);
        // A missing page turns into text that no expectation matches, so the test fails instead of
        // crashing.
        return page != nullptr ? page->GetText() : "<no page>";
    }
};

TEST_F(DelegateLibraryTest, AddingAgainMovesToTheEndAndSetsCompareAsSets)
{
    Run(kDelegateMethods, [&] {
        const int first = Function("First");
        const int second = Function("Second");
        const int d = Table().CreateDelegatePage();
        EXPECT_TRUE(BoolOf(Delegate(3, Ref(d))));
        Delegate(1, Ref(d), Method("First"));
        // Adding a function that is already present leaves one entry, as the count of 1 shows.
        Delegate(1, Ref(d), Method("First"));
        EXPECT_EQ(IntOf(Delegate(2, Ref(d))), 1);
        Delegate(1, Ref(d), Method("Second"));
        // First was ahead of Second; adding it again moves it behind, giving Second, First.
        Delegate(1, Ref(d), Method("First"));
        EXPECT_EQ(Functions(d), std::vector<int>({second, first}));
        EXPECT_EQ(TextOf(Delegate(8, Ref(d))), "Second, First");
        EXPECT_TRUE(BoolOf(Delegate(5, Ref(d), Method("Second"))));

        const int other = Table().CreateDelegatePage();
        Delegate(1, Ref(other), Method("First"));
        // One list contains the other here, yet neither direction compares equal. Once both hold
        // the two functions, they are equal although their orders differ.
        EXPECT_FALSE(BoolOf(Delegate(4, Ref(other), Ref(d))));
        EXPECT_FALSE(BoolOf(Delegate(4, Ref(d), Ref(other))));
        Delegate(1, Ref(other), Method("Second"));
        EXPECT_TRUE(BoolOf(Delegate(4, Ref(d), Ref(other))));

        Delegate(6, Ref(other), Method("Second"));
        // Erasing a function that is no longer there changes nothing.
        Delegate(6, Ref(other), Method("Second"));
        EXPECT_EQ(Functions(other), std::vector<int>({first}));
        // Function 0 replaces the whole list, dropping Second.
        Delegate(0, Ref(d), Method("First"));
        EXPECT_EQ(Functions(d), std::vector<int>({first}));
        Delegate(7, Ref(d));
        EXPECT_TRUE(BoolOf(Delegate(3, Ref(d))));
        EXPECT_EQ(TextOf(Delegate(8, Ref(d))), "");
    });
}

TEST_F(DelegateLibraryTest, ArgumentsThatAreNoMethodOrNoDelegateChangeNothing)
{
    Run(kDelegateMethods, [&] {
        const int d = Table().CreateDelegatePage();
        Delegate(1, Ref(d), Method("Second"));
        for (const int function : {0, 1, 6}) {
            // The number is that of a real function, but the argument is typed as an int. The type
            // decides, so neither set, add nor erase touches the list.
            Delegate(function, Ref(d), Int(Function("First")));
        }
        EXPECT_EQ(Functions(d), std::vector<int>({Function("Second")}));
        EXPECT_FALSE(BoolOf(Delegate(5, Ref(d), Int(Function("Second")))));

        // A function number below 1 adds nothing.
        ryn3vm::ScriptArgument none = Method("First");
        none.value = 0;
        Delegate(1, Ref(d), std::move(none));
        EXPECT_EQ(IntOf(Delegate(2, Ref(d))), 1);

        const int array = NewInts({1});
        // First a reference to no page, then one to a page of another kind; both must be handled
        // alike.
        for (const auto& argument : {-1, array}) {
            EXPECT_EQ(Delegate(0, Ref(argument), Method("First")).type, typecode::kVoid);
            EXPECT_EQ(IntOf(Delegate(2, Ref(argument))), 0);
            // A reference that leads to no delegate is not reported as empty, even though its
            // count is 0.
            EXPECT_FALSE(BoolOf(Delegate(3, Ref(argument))));
            EXPECT_FALSE(BoolOf(Delegate(4, Ref(argument), Ref(d))));
            EXPECT_FALSE(BoolOf(Delegate(5, Ref(argument), Method("Second"))));
            EXPECT_EQ(TextOf(Delegate(8, Ref(argument))), "");
        }
        EXPECT_EQ(Delegate(9, Ref(d)).type, typecode::kNone);
        // The array passed in place of a delegate must come through unchanged.
        EXPECT_EQ(Ints(array), std::vector<std::int32_t>({1}));
    });
}

}  // namespace
}  // namespace vmlibtest
