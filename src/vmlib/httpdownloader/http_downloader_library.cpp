/*
 * Connects script calls to the one shared downloader: the request handlers fetch it, pass on the
 * script's arguments and wrap the answer as a script value. With no downloader they answer false,
 * 0 or nothing, so a script sees a refused call. A script starts a request, polls IsBusy until it
 * is false, then takes the body from the front, since the take calls fail while the request runs.
 * The conversions at the end work on the script's own string and need no downloader.
 */
#include "vmlib/httpdownloader/http_downloader_library.h"

#include <limits>

#include "base/sjis.h"
#include "base/string_util.h"
#include "vm/library_table.h"
#include "vm/obj_type.h"
#include "vm/script_value.h"
#include "vmlib/httpdownloader/http_downloader.h"

namespace httpdownloader {

namespace httpdownloaderlibrary {
namespace {

using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// The null test comes first, so the URL is read from the frame only when there is a downloader to
// use it.
ScriptValue StartGet(const CCallFrame& call)
{
    CDownloadThread* downloader = GetHTTPDownloader();
    return ScriptValue::MakeBool(downloader != nullptr && downloader->StartGet(call.String(0)));
}

ScriptValue StartPost(const CCallFrame& call)
{
    CDownloadThread* downloader = GetHTTPDownloader();
    return ScriptValue::MakeBool(downloader != nullptr &&
                                 downloader->StartPost(call.String(0), call.String(1)));
}

// With no downloader this is false, so a script's waiting loop ends at once instead of running
// forever.
ScriptValue IsBusy(const CCallFrame&)
{
    CDownloadThread* downloader = GetHTTPDownloader();
    return ScriptValue::MakeBool(downloader != nullptr && downloader->IsBusy());
}

ScriptValue Stop(const CCallFrame&)
{
    if (CDownloadThread* downloader = GetHTTPDownloader()) {
        downloader->Stop();
    }
    return ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
}

ScriptValue Size(const CCallFrame&)
{
    CDownloadThread* downloader = GetHTTPDownloader();
    const std::size_t size = downloader != nullptr ? downloader->GetSize() : 0;
    // A script int is signed and 32 bits wide, so a larger size is held at 2147483647 instead of
    // wrapping to a negative number. The default body limit of 67108864 stays below that; other
    // limits may not.
    const std::size_t most = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return ScriptValue::MakeInt(static_cast<std::int32_t>(size < most ? size : most));
}

ScriptValue TakeText(const CCallFrame& call)
{
    CDownloadThread* downloader = GetHTTPDownloader();
    IString* target = call.RefString(0);
    std::string text;
    // The target is tested before TakeAll runs, because taking removes the bytes: a null target
    // must not cost the script its body. An empty body still succeeds and sets an empty text. For
    // a body of "ab", NUL, "cd" the script gets "ab", and all five bytes are gone.
    if (downloader == nullptr || target == nullptr || !downloader->TakeAll(text)) {
        return ScriptValue::MakeBool(false);
    }
    // The program's strings end at their first NUL.
    target->SetText(text.c_str());
    return ScriptValue::MakeBool(true);
}

ScriptValue TakeByte(const CCallFrame& call)
{
    CDownloadThread* downloader = GetHTTPDownloader();
    std::int32_t* target = call.RefInt(0);
    // The value lands in a local first, so a failed take leaves the script's variable as it was.
    std::int32_t value = 0;
    if (downloader == nullptr || target == nullptr || !downloader->TakeByte(value)) {
        return ScriptValue::MakeBool(false);
    }
    *target = value;
    return ScriptValue::MakeBool(true);
}

ScriptValue TakeInt(const CCallFrame& call)
{
    CDownloadThread* downloader = GetHTTPDownloader();
    std::int32_t* target = call.RefInt(0);
    std::int32_t value = 0;
    // An int needs four bytes. With three left this fails, and they can still be taken one by one
    // with TakeByte.
    if (downloader == nullptr || target == nullptr || !downloader->TakeInt(value)) {
        return ScriptValue::MakeBool(false);
    }
    *target = value;
    return ScriptValue::MakeBool(true);
}

ScriptValue TakeFloat(const CCallFrame& call)
{
    CDownloadThread* downloader = GetHTTPDownloader();
    float* target = call.RefFloat(0);
    float value = 0.0f;
    if (downloader == nullptr || target == nullptr || !downloader->TakeFloat(value)) {
        return ScriptValue::MakeBool(false);
    }
    *target = value;
    return ScriptValue::MakeBool(true);
}

ScriptValue TakeString(const CCallFrame& call)
{
    CDownloadThread* downloader = GetHTTPDownloader();
    IString* target = call.RefString(0);
    std::string text;
    // Two NULs in a row give an empty string and true, so only false marks the end. A last piece
    // without its NUL is not returned here; TakeText can fetch it.
    if (downloader == nullptr || target == nullptr || !downloader->TakeString(text)) {
        return ScriptValue::MakeBool(false);
    }
    target->SetText(text.c_str());
    return ScriptValue::MakeBool(true);
}

// One handler body for both character set conversions; the function is a template argument, so
// each table row gets its own instance. Convert takes its output first and its input second.
template <bool (*Convert)(std::string&, const std::string&)>
ScriptValue ConvertInPlace(const CCallFrame& call)
{
    IString* target = call.RefString(0);
    if (target == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    const char* text = target->GetText();
    // The result is built apart from the target, whose own text is the input. When Convert fails,
    // the script's string is therefore unchanged.
    std::string converted;
    if (!Convert(converted, text != nullptr ? text : "")) {
        return ScriptValue::MakeBool(false);
    }
    target->SetText(converted.c_str());
    return ScriptValue::MakeBool(true);
}

ScriptValue Encode(const CCallFrame& call)
{
    IString* target = call.RefString(0);
    if (target == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    const char* text = target->GetText();
    // The byte 65 becomes "CN", as 65 / 26 is 2 and 65 % 26 is 13. The output is twice as long and
    // holds only capitals, so no NUL can cut it short. The temporary string lives until SetText
    // returns.
    target->SetText(EncodeLetterPairs(text != nullptr ? text : "").c_str());
    return ScriptValue::MakeBool(true);
}

ScriptValue Decode(const CCallFrame& call)
{
    IString* target = call.RefString(0);
    if (target == nullptr) {
        return ScriptValue::MakeBool(false);
    }
    const char* text = target->GetText();
    std::string decoded;
    // An odd number of letters fails before the target is written, so the script keeps its encoded
    // text.
    if (!DecodeLetterPairs(text != nullptr ? text : "", decoded)) {
        return ScriptValue::MakeBool(false);
    }
    // A decoded 0 byte ends the program's string there.
    target->SetText(decoded.c_str());
    return ScriptValue::MakeBool(true);
}

const ryn3vm::SLibraryFunction kFunctions[] = {
    {0, "RequestGet", "bool RequestGet(string url)", &StartGet},
    {1, "RequestPost", "bool RequestPost(string url, string data)", &StartPost},
    {2, "IsBusy", "bool IsBusy()", &IsBusy},
    {3, "Cancel", "void Cancel()", &Stop},
    {4, "GetSize", "int GetSize()", &Size},
    {5, "GetText", "bool GetText(ref string text)", &TakeText},
    {6, "PopByte", "bool PopByte(ref int value)", &TakeByte},
    {7, "PopInt", "bool PopInt(ref int value)", &TakeInt},
    {8, "PopFloat", "bool PopFloat(ref float value)", &TakeFloat},
    {9, "PopString", "bool PopString(ref string text)", &TakeString},
    {10, "UTF8ToSJIS", "bool UTF8ToSJIS(ref string text)", &ConvertInPlace<common::UTF8ToSJIS>},
    {11, "SJISToUTF8", "bool SJISToUTF8(ref string text)", &ConvertInPlace<common::SJISToUTF8>},
    {12, "Encode", "bool Encode(ref string text)", &Encode},
    {13, "Decode", "bool Decode(ref string text)", &Decode},
};

// The order of these definitions matters: kDirect is built from kTable, and objects in one file
// are initialised from top to bottom.
const ryn3vm::CLibraryTable kTable("HTTPDownloader", kFunctions);
const ryn3vm::CDirectHandlers kDirect(&HTTPDownloaderDispatch, kTable);

}  // namespace
}  // namespace httpdownloaderlibrary

const ryn3vm::CLibraryTable& HTTPDownloaderLibrary()
{
    return httpdownloaderlibrary::kTable;
}

ryn3vm::ScriptValue* HTTPDownloaderDispatch(ryn3vm::ScriptValue* result, int function,
                                            std::vector<ryn3vm::ScriptArgument>* frame)
{
    return httpdownloaderlibrary::kTable.Dispatch(result, function, frame);
}

}  // namespace httpdownloader
