/*
 * Lets the game's program manage the numbered readers and read definitions through them. The table
 * rows all name one handler, Call, which sorts by function number. Functions 0 to 6 act on the
 * module's state with arguments straight from the frame; the later ones carry an entry name first
 * and a reader number last, so Call wraps them in a CCall and passes most of them to ReadTree,
 * ReadArray, ReadTable or ReadNode. Where the reader or the entry is not found, the answer is the
 * script's default, 0, false or -1.
 */
#include "data/main_ex_file_library.h"

#include <string>

#include "base/ex_reader.h"
#include "base/string_util.h"
#include "data/main_ex_file.h"
#include "vm/library_table.h"
#include "vm/page_interfaces.h"

namespace MainEXFile {

namespace mainexfilelibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptArgument;
using ryn3vm::ScriptValue;

// The tree side of the reader registered under the frame's last argument. The
// table has checked the frame against the declaration, so every position read
// here is there.
class CCall {
public:
    // Usable only for functions 7 and up, where the first argument is the name and the last the
    // reader number. For GetTableInt("t", 1, 2, 9, 0) the count is 5, so Int(4) picks reader 0,
    // the main list. Reload has no arguments, so it must never get here.
    explicit CCall(const CCallFrame& frame)
        : frame_(frame), reader_(GetReader(frame.Int(frame.Count() - 1))), name_(frame.String(0))
    {
    }

    const ScriptArgument& Arg(std::size_t i) const { return *frame_.At(i); }
    IEXReader* Reader() const { return reader_.Get(); }
    IEXTreeReader* Tree() const { return dynamic_cast<IEXTreeReader*>(reader_.Get()); }
    // Looks the name up anew on each call, so the handlers fetch the result once and keep it. Null
    // covers three cases alike: no reader, no tree side, no such table.
    IEXTableReader* Table() const { return Tree() == nullptr ? nullptr : Tree()->GetTable(name_.c_str()); }
    IEXArrayReader* Array() const { return Tree() == nullptr ? nullptr : Tree()->GetArray(name_.c_str()); }
    IEXTreeReader* Node() const { return Tree() == nullptr ? nullptr : Tree()->FindEntry(name_.c_str()); }
    const char* Name() const { return name_.c_str(); }

private:
    // Held by reference, so a CCall must not outlive the frame it was made from.
    const CCallFrame& frame_;
    // Keeps the reader in hand for the whole call; the plain pointers from Tree, Table, Array and
    // Node rely on it.
    common::CInterfacePtr<IEXReader> reader_;
    std::string name_;
};

// Serves the functions that need only a name. Their default, where there is one, is argument 1.
ScriptValue ReadTree(const CCall& call, int function)
{
    IEXTreeReader* tree = call.Tree();
    switch (function) {
        case 9:
            return ScriptValue::MakeInt(tree == nullptr ? 0 : tree->GetType(call.Name()));
        case 12:
            return ScriptValue::MakeBool(tree != nullptr && tree->Exists(call.Name()));
        case 15: {
            const std::int32_t fallback = call.Arg(1).GetInt();
            return ScriptValue::MakeInt(tree == nullptr ? fallback : tree->GetInt(call.Name(), fallback));
        }
        case 16: {
            const float fallback = call.Arg(1).GetFloat();
            return ScriptValue::MakeFloat(tree == nullptr ? fallback : tree->GetFloat(call.Name(), fallback));
        }
        // Function 17. MainEXFile's own GetString finds the reader again from argument 2, here the
        // last one, and deals with a missing tree itself.
        default:
            return ScriptValue::MakeString(
                GetString(call.Name(), call.Arg(1).GetString().c_str(), call.Arg(2).GetInt()));
    }
}

ScriptValue ReadArray(const CCall& call, int function)
{
    IEXArrayReader* array = call.Array();
    // The functions that come here all have the index at position 1, which moves the default to
    // position 2.
    const std::int32_t index = call.Arg(1).GetInt();
    switch (function) {
        case 10:
            return ScriptValue::MakeInt(array == nullptr ? 0 : array->GetType(index));
        case 13:
            return ScriptValue::MakeBool(array != nullptr && array->Exists(index));
        case 18: {
            const std::int32_t fallback = call.Arg(2).GetInt();
            return ScriptValue::MakeInt(array == nullptr ? fallback : array->GetInt(index, fallback));
        }
        case 19: {
            const float fallback = call.Arg(2).GetFloat();
            return ScriptValue::MakeFloat(array == nullptr ? fallback : array->GetFloat(index, fallback));
        }
        default: {
            // Starts out as the default, so a missing array needs no branch of its own.
            common::CStringWrapper text(call.Arg(2).GetString());
            if (array != nullptr) {
                array->GetString(&text, index, call.Arg(2).GetString().c_str());
            }
            return ScriptValue::MakeString(text.GetString());
        }
    }
}

// Serves functions 7, 11, 14 and 21 to 26, whose arguments differ in layout. The row count and the
// searches must leave before row and column are read.
ScriptValue ReadTable(const CCall& call, int function)
{
    IEXTableReader* table = call.Table();
    // Here argument 1 is the reader number and there is no argument 2, so the reads of row and
    // column further down would not fit this function.
    if (function == 7) {
        return ScriptValue::MakeInt(table == nullptr ? 0 : table->GetRowCount());
    }
    // Only 24 to 26 get this far, as Call sends the higher numbers elsewhere. Their argument 1 is
    // the key or column name, not a row.
    if (function >= 24) {
        const ScriptArgument& key = call.Arg(1);
        if (table == nullptr) {
            // Not 0 as for the counts, so that a missing table cannot be taken for a match at 0.
            return ScriptValue::MakeInt(-1);
        }
        return ScriptValue::MakeInt(function == 24   ? table->FindRowByInt(key.GetInt())
                                    : function == 25 ? table->FindRowByString(key.GetString().c_str())
                                                     : table->GetColumnIndex(key.GetString().c_str()));
    }
    const std::int32_t row = call.Arg(1).GetInt();
    // From here on the layout is name, row, column, then the default at position 3 for the
    // functions that have one.
    const std::int32_t column = call.Arg(2).GetInt();
    switch (function) {
        case 11:
            return ScriptValue::MakeInt(table == nullptr ? 0 : table->GetType(row, column));
        case 14:
            return ScriptValue::MakeBool(table != nullptr && table->Exists(row, column));
        case 21: {
            const std::int32_t fallback = call.Arg(3).GetInt();
            return ScriptValue::MakeInt(table == nullptr ? fallback : table->GetInt(row, column, fallback));
        }
        case 22: {
            const float fallback = call.Arg(3).GetFloat();
            return ScriptValue::MakeFloat(table == nullptr ? fallback
                                                           : table->GetFloat(row, column, fallback));
        }
        // Function 23. The text holds the default until the table writes to it.
        default: {
            common::CStringWrapper text(call.Arg(3).GetString());
            if (table != nullptr) {
                table->GetString(&text, row, column, call.Arg(3).GetString().c_str());
            }
            return ScriptValue::MakeString(text.GetString());
        }
    }
}

ScriptValue ReadNode(const CCall& call, int function)
{
    IEXTreeReader* node = call.Node();
    switch (function) {
        case 27:
            return ScriptValue::MakeInt(node == nullptr ? 0 : node->GetEmptyEntryCount());
        case 28:
            return ScriptValue::MakeInt(node == nullptr ? 0 : node->GetValueEntryCount());
        // Functions 29 and 30 answer in two ways: the name goes into the script's ref string, and
        // the result says whether there was one.
        default: {
            IString* out = call.Arg(2).GetStringPage();
            const std::int32_t index = call.Arg(1).GetInt();
            if (node == nullptr) {
                // The script's string is left untouched when the node is missing.
                return ScriptValue::MakeBool(false);
            }
            return ScriptValue::MakeBool(function == 29 ? node->GetEmptyEntryName(out, index)
                                                        : node->GetValueEntryName(out, index));
        }
    }
}

// Handles the functions without an entry name in the first switch, each with its own return, so
// that the CCall below is built only for frames that have a name and a reader number.
ScriptValue Call(const CCallFrame& frame)
{
    const int function = frame.Function();
    switch (function) {
        case 0:
            return ScriptValue::MakeBool(MainEXFile::Reload());
        case 1:
            return ScriptValue::MakeInt(LoadFile(frame.String(0)));
        case 2:
            RemoveReader(frame.Int(0));
            return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
        case 3:
            return ScriptValue::MakeBool(AddBinaryFile(frame.String(0)));
        case 4:
            return ScriptValue::MakeBool(AddTextFile(frame.String(0)));
        case 5:
            return ScriptValue::MakeBool(SaveState(frame.Array(0)));
        case 6:
            return ScriptValue::MakeBool(RestoreState(frame.Array(0)));
        default:
            break;
    }
    const CCall call(frame);
    switch (function) {
        case 8: {
            // The name may stand for an array or a table, and the array is tried first. A table
            // answers with its columns: one of 5 rows and 3 columns gives 3 here, while
            // GetTableRowCount gives 5.
            if (IEXArrayReader* array = call.Array(); array != nullptr) {
                return ScriptValue::MakeInt(array->GetSize());
            }
            IEXTableReader* table = call.Table();
            return ScriptValue::MakeInt(table == nullptr ? 0 : table->GetColumnCount());
        }
        case 9:
        case 12:
        case 15:
        case 16:
        case 17:
            return ReadTree(call, function);
        case 10:
        case 13:
        case 18:
        case 19:
        case 20:
            return ReadArray(call, function);
        case 27:
        case 28:
        case 29:
        case 30:
            return ReadNode(call, function);
        case 31:
        case 32: {
            // Asks the reader itself and not its tree side, so a reader without one can answer
            // too.
            IEXReader* reader = call.Reader();
            IVMArray* array = call.Arg(1).GetArrayPage();
            if (reader == nullptr) {
                return ScriptValue::MakeBool(false);
            }
            return ScriptValue::MakeBool(function == 31 ? reader->AppendEmptyEntryNames(array, call.Name())
                                                        : reader->AppendValueEntryNames(array, call.Name()));
        }
        // Takes the numbers not listed above: 7, 11, 14 and 21 to 26.
        default:
            return ReadTable(call, function);
    }
}

// A new row also needs a case in Call, or it would fall through to ReadTable and, from 24 up, be
// treated as a search. From function 7 on, the name must stay the first parameter and the reader
// number the last, because CCall finds them by position.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "Reload", "bool Reload()", &Call},
    {1, "LoadFile", "int LoadFile(string fileName)", &Call},
    {2, "RemoveReader", "void RemoveReader(int number)", &Call},
    {3, "AddBinaryFile", "bool AddBinaryFile(string fileName)", &Call},
    {4, "AddTextFile", "bool AddTextFile(string fileName)", &Call},
    {5, "SaveState", "bool SaveState(array<int> state)", &Call},
    {6, "RestoreState", "bool RestoreState(array<int> state)", &Call},
    {7, "GetTableRowCount", "int GetTableRowCount(string name, int number)", &Call},
    {8, "GetArraySize", "int GetArraySize(string name, int number)", &Call},
    {9, "GetType", "int GetType(string name, int number)", &Call},
    {10, "GetArrayType", "int GetArrayType(string name, int index, int number)", &Call},
    {11, "GetTableType", "int GetTableType(string name, int row, int column, int number)", &Call},
    {12, "Exists", "bool Exists(string name, int number)", &Call},
    {13, "ExistsInArray", "bool ExistsInArray(string name, int index, int number)", &Call},
    {14, "ExistsInTable", "bool ExistsInTable(string name, int row, int column, int number)", &Call},
    {15, "GetInt", "int GetInt(string name, int defaultValue, int number)", &Call},
    {16, "GetFloat", "float GetFloat(string name, float defaultValue, int number)", &Call},
    {17, "GetString", "string GetString(string name, string defaultValue, int number)", &Call},
    {18, "GetArrayInt", "int GetArrayInt(string name, int index, int defaultValue, int number)", &Call},
    {19, "GetArrayFloat", "float GetArrayFloat(string name, int index, float defaultValue, int number)",
     &Call},
    {20, "GetArrayString", "string GetArrayString(string name, int index, string defaultValue, int number)",
     &Call},
    {21, "GetTableInt", "int GetTableInt(string name, int row, int column, int defaultValue, int number)",
     &Call},
    {22, "GetTableFloat",
     "float GetTableFloat(string name, int row, int column, float defaultValue, int number)", &Call},
    {23, "GetTableString",
     "string GetTableString(string name, int row, int column, string defaultValue, int number)", &Call},
    {24, "FindRowByInt", "int FindRowByInt(string name, int key, int number)", &Call},
    {25, "FindRowByString", "int FindRowByString(string name, string key, int number)", &Call},
    {26, "GetColumnIndex", "int GetColumnIndex(string name, string column, int number)", &Call},
    {27, "GetEmptyEntryCount", "int GetEmptyEntryCount(string name, int number)", &Call},
    {28, "GetValueEntryCount", "int GetValueEntryCount(string name, int number)", &Call},
    {29, "GetEmptyEntryName", "bool GetEmptyEntryName(string name, int index, ref string entry, int number)",
     &Call},
    {30, "GetValueEntryName", "bool GetValueEntryName(string name, int index, ref string entry, int number)",
     &Call},
    {31, "AppendEmptyEntryNames", "bool AppendEmptyEntryNames(string name, array<string> names, int number)",
     &Call},
    {32, "AppendValueEntryNames", "bool AppendValueEntryNames(string name, array<string> names, int number)",
     &Call},
};

const ryn3vm::CLibraryTable kTable(kLibraryName, kFunctions);
// Built from kTable, so it has to follow it.
const ryn3vm::CDirectHandlers kDirect(&Dispatch, kTable);

}  // namespace
}  // namespace mainexfilelibrary

const ryn3vm::CLibraryTable& MainEXFileLibrary()
{
    return mainexfilelibrary::kTable;
}

ryn3vm::ScriptValue* Dispatch(ryn3vm::ScriptValue* result, int function,
                              std::vector<ryn3vm::ScriptArgument>* frame)
{
    return mainexfilelibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace MainEXFile
