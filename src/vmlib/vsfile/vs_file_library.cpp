/*
 * Makes the value file callable from scripts. VSFileDispatch hands the function number to the
 * table, whose handler takes the arguments from the call frame and forwards them to the object
 * GetVSFile returns. The handlers keep no state of their own, and answer false when that object
 * does not exist. Values read from the file go back through ref arguments, which change only after
 * a successful read.
 */
#include "vmlib/vsfile/vs_file_library.h"

#include <string>

#include "vm/library_table.h"
#include "vm/script_value.h"
#include "vmlib/vsfile/vs_file.h"

namespace vsfile {

namespace vsfilelibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

ScriptValue Result(bool flag)
{
    return ScriptValue::MakeBool(flag);
}

// The object is asked for anew on each call instead of being kept, so a replacement made by
// CreateVSFile is picked up at once.
ScriptValue BeginWrite(const CCallFrame& call)
{
    return Result(GetVSFile() != nullptr && GetVSFile()->BeginWrite(call.String(0)));
}

ScriptValue BeginRead(const CCallFrame& call)
{
    return Result(GetVSFile() != nullptr && GetVSFile()->BeginRead(call.String(0)));
}

ScriptValue End(const CCallFrame&)
{
    return Result(GetVSFile() != nullptr && GetVSFile()->End());
}

ScriptValue WriteBool(const CCallFrame& call)
{
    return Result(GetVSFile() != nullptr && GetVSFile()->WriteBool(call.Int(0)));
}

ScriptValue WriteInt(const CCallFrame& call)
{
    return Result(GetVSFile() != nullptr && GetVSFile()->WriteInt(call.Int(0)));
}

ScriptValue WriteFloat(const CCallFrame& call)
{
    return Result(GetVSFile() != nullptr && GetVSFile()->WriteFloat(call.Float(0)));
}

ScriptValue WriteString(const CCallFrame& call)
{
    return Result(GetVSFile() != nullptr && GetVSFile()->WriteString(call.String(0)));
}

ScriptValue ReadBool(const CCallFrame& call)
{
    std::int32_t* out = call.RefBool(0);
    std::int32_t value = 0;
    // The order matters: the ref argument is tested before the file is read, so a call with an
    // unusable argument consumes no tag or value, and the next read still starts at the same
    // place.
    if (out == nullptr || GetVSFile() == nullptr || !GetVSFile()->ReadBool(value)) {
        return Result(false);
    }
    *out = value;
    return Result(true);
}

ScriptValue ReadInt(const CCallFrame& call)
{
    std::int32_t* out = call.RefInt(0);
    std::int32_t value = 0;
    if (out == nullptr || GetVSFile() == nullptr || !GetVSFile()->ReadInt(value)) {
        return Result(false);
    }
    *out = value;
    return Result(true);
}

ScriptValue ReadFloat(const CCallFrame& call)
{
    float* out = call.RefFloat(0);
    float value = 0.0f;
    if (out == nullptr || GetVSFile() == nullptr || !GetVSFile()->ReadFloat(value)) {
        return Result(false);
    }
    *out = value;
    return Result(true);
}

ScriptValue ReadString(const CCallFrame& call)
{
    std::string value;
    // RefString serves only as the test that argument 0 can take a string; the value itself goes
    // in through SetString. By then it has been consumed from the file, even if SetString answers
    // false.
    if (call.RefString(0) == nullptr || GetVSFile() == nullptr || !GetVSFile()->ReadString(value)) {
        return Result(false);
    }
    return Result(call.SetString(0, value));
}

// The declared types have to agree with the accessors in the handlers. WriteBool takes an int and
// reads it with Int, while ReadBool has a ref bool and needs RefBool.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "BeginWrite", "bool BeginWrite(string name)", &BeginWrite},
    {1, "BeginRead", "bool BeginRead(string name)", &BeginRead},
    {2, "End", "bool End()", &End},
    {3, "WriteBool", "bool WriteBool(int value)", &WriteBool},
    {4, "WriteInt", "bool WriteInt(int value)", &WriteInt},
    {5, "WriteFloat", "bool WriteFloat(float value)", &WriteFloat},
    {6, "WriteString", "bool WriteString(string value)", &WriteString},
    {7, "ReadBool", "bool ReadBool(ref bool value)", &ReadBool},
    {8, "ReadInt", "bool ReadInt(ref int value)", &ReadInt},
    {9, "ReadFloat", "bool ReadFloat(ref float value)", &ReadFloat},
    {10, "ReadString", "bool ReadString(ref string value)", &ReadString},
};

// Defined before kDirect because that object takes the table in its constructor, and
// initialization follows the order of definition.
const ryn3vm::CLibraryTable kTable("VSFile", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&VSFileDispatch, kTable);

}  // namespace
}  // namespace vsfilelibrary

const ryn3vm::CLibraryTable& VSFileLibrary()
{
    return vsfilelibrary::kTable;
}

ryn3vm::ScriptValue* VSFileDispatch(ryn3vm::ScriptValue* result, int function,
                                    std::vector<ryn3vm::ScriptArgument>* frame)
{
    return vsfilelibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace vsfile
