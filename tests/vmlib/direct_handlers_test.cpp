// Every library of this folder offers its handlers to the machine's fast library
// call under its own dispatcher: a dispatcher paired with another library's table
// would run that library's functions instead.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "vm/library_table.h"
#include "vmlib/builtin/array_library.h"
#include "vmlib/builtin/delegate_library.h"
#include "vmlib/builtin/float_library.h"
#include "vmlib/builtin/hash_map_library.h"
#include "vmlib/builtin/int_library.h"
#include "vmlib/builtin/string_library.h"
#include "vmlib/commonsystemdata/common_system_data_library.h"
#include "vmlib/httpdownloader/http_downloader_library.h"
#include "vmlib/math/math_library.h"
#include "vmlib/msgskip/msg_skip_library.h"
#include "vmlib/oslibs/clipboard_library.h"
#include "vmlib/oslibs/file_dialog_library.h"
#include "vmlib/oslibs/file_operation_library.h"
#include "vmlib/oslibs/install_info_library.h"
#include "vmlib/passregister/pass_register_library.h"
#include "vmlib/state/system_library.h"
#include "vmlib/textfile/text_file_library.h"
#include "vmlib/vsfile/vs_file_library.h"

namespace {

// The table is held by reference because the first test compares its address; a copy would have
// the same functions but not the same identity.
struct SOfferedLibrary {
    ryn3vm::TableDispatcher dispatcher;
    const ryn3vm::CLibraryTable& table;
};

// Both tests walk this list, so a library is checked here once it has a row. The list is built on
// first use and kept for the rest of the run, and the tables it refers to have to live as long.
const std::vector<SOfferedLibrary>& OfferedLibraries()
{
    static const std::vector<SOfferedLibrary> libraries = {
        {&vmlib::ArrayDispatch, vmlib::ArrayLibrary()},
        {&vmlib::DelegateDispatch, vmlib::DelegateLibrary()},
        {&vmlib::FloatDispatch, vmlib::FloatLibrary()},
        {&vmlib::HashMapDispatch, vmlib::HashMapLibrary()},
        {&vmlib::IntDispatch, vmlib::IntLibrary()},
        {&vmlib::StringDispatch, vmlib::StringLibrary()},
        {&commonsystemdata::CommonSystemDataDispatch, commonsystemdata::CommonSystemDataLibrary()},
        {&httpdownloader::HTTPDownloaderDispatch, httpdownloader::HTTPDownloaderLibrary()},
        {&math::MathDispatch, math::MathLibrary()},
        {&msgskip::MsgSkipDispatch, msgskip::MsgSkipLibrary()},
        {&clipboard::ClipboardDispatch, clipboard::ClipboardLibrary()},
        {&filedialog::FileDialogDispatch, filedialog::FileDialogLibrary()},
        {&fileoperation::FileOperationDispatch, fileoperation::FileOperationLibrary()},
        {&installinfo::InstallInfoDispatch, installinfo::InstallInfoLibrary()},
        {&passregister::PassRegisterDispatch, passregister::PassRegisterLibrary()},
        {&ryn3vm::SystemDispatch, ryn3vm::SystemLibrary()},
        {&ryn3vm::Ryn3VMDispatch, ryn3vm::Ryn3VMLibrary()},
        {&textfile::TextFileDispatch, textfile::TextFileLibrary()},
        {&vsfile::VSFileDispatch, vsfile::VSFileLibrary()},
    };
    return libraries;
}

TEST(DirectHandlers, EveryLibraryOffersItsOwnHandlers)
{
    for (const SOfferedLibrary& library : OfferedLibraries()) {
        SCOPED_TRACE(library.table.Name());
        // Without this, a table with no functions would pass, as the loop below would have nothing
        // to check.
        ASSERT_FALSE(library.table.Functions().empty());
        for (const ryn3vm::SLibraryFunction& function : library.table.Functions()) {
            // A handler is looked up by dispatcher, function number and parameter count, and the
            // count comes from the declaration text: "float Atan2(float y, float x)" has 2.
            const std::size_t count = ryn3vm::CLibraryTable::CountParameters(function.declaration);
            // Starts as null so that a lookup that finds nothing cannot satisfy the address check
            // below.
            const ryn3vm::CLibraryTable* table = nullptr;
            EXPECT_EQ(ryn3vm::CDirectHandlers::Find(library.dispatcher, function.number, count, table),
                      function.handler)
                << function.name;
            // The handler alone does not prove the pairing; the lookup must also name this very
            // table as the owner.
            EXPECT_EQ(table, &library.table) << function.name;
        }
    }
}

// The type a declaration spells, as the word forms name them; -1 for any other.
int WordType(const std::string& spelled)
{
    if (spelled == "int") {
        return ryn3vm::typecode::kInt;
    }
    if (spelled == "float") {
        return ryn3vm::typecode::kFloat;
    }
    if (spelled == "bool") {
        return ryn3vm::typecode::kBool;
    }
    // Other spellings, such as "string" or "ref", end up as -1.
    return spelled == "void" ? ryn3vm::typecode::kVoid : -1;
}

// The result and argument types of "float Atan2(float y, float x)", result first.
std::vector<int> DeclaredTypes(const std::string& declaration)
{
    std::vector<int> types;
    // The result type is the text before the first blank, "float" in the example.
    types.push_back(WordType(declaration.substr(0, declaration.find(' '))));
    const std::size_t open = declaration.find('(');
    // Takes what lies between the first opening and the last closing bracket: "float y, float x".
    const std::string parameters = declaration.substr(open + 1, declaration.rfind(')') - open - 1);
    std::istringstream list(parameters);
    std::string parameter;
    // Splits into "float y" and " float x"; extracting a word skips the leading blank. For "()"
    // the text is empty and the loop does not run, leaving just the result type.
    while (std::getline(list, parameter, ',')) {
        std::istringstream words(parameter);
        std::string type;
        // Keeps the first word and ignores the parameter's name, so "ref int n" is read as "ref"
        // and counts as -1.
        words >> type;
        // Covers brackets with nothing but blanks between them, which are no parameter.
        if (!type.empty()) {
            types.push_back(WordType(type));
        }
    }
    return types;
}

// A function served from the machine's words reads the types its declaration gives
// the program: a program built from the declaration then takes the word form, and
// the frame form converts nothing.
TEST(DirectHandlers, WordFormsReadTheTypesTheirDeclarationsName)
{
    for (const SOfferedLibrary& library : OfferedLibraries()) {
        SCOPED_TRACE(library.table.Name());
        for (const ryn3vm::SLibraryFunction& function : library.table.Functions()) {
            // No word form is offered for this function, so there is nothing to compare.
            if (function.words == nullptr) {
                continue;
            }
            const ryn3vm::SWordHandler& words = *function.words;
            // The result goes first, the order in which DeclaredTypes returns its list.
            std::vector<int> expected = {words.resultType};
            expected.insert(expected.end(), words.argumentTypes, words.argumentTypes + words.argumentCount);
            // Comparing whole lists also catches a word form with too many or too few arguments,
            // not just a wrong type.
            EXPECT_EQ(DeclaredTypes(function.declaration), expected) << function.declaration;
        }
    }
}

}  // namespace
