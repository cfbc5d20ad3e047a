/*
 * Fills one CIniFile from a settings text made of keys and values. Load opens a file and guards
 * against include loops, LoadText wraps the text in a tokenizer, and Parse takes one key at a time
 * and lets ReadKey consume what belongs to it. A LoadDLL list can name further settings files,
 * which go back through Load into the same object, so a later value overwrites an earlier one
 * while DLL names add up. A failed include also fails the file that named it, each with its own
 * message.
 */
#include "mainsystem/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/file.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "mainsystem/ini_tokenizer.h"
#include "platform/host_fs.h"

namespace startup {

namespace {

constexpr auto& kReadFailed = "【 %s 】の読み込みに失敗しました"_sj;
constexpr auto& kParseFailed = "【 %s 】の解析に失敗しました"_sj;
constexpr auto& kSyntaxError = "【 %s 】解析エラー"_sj;
constexpr auto& kUnknownSymbol = "ＩＮＩファイルに解析不能な記号【 %s 】が見つかりました"_sj;
// A damaged file can hold thousands of stray symbols, and each report is a box
// the player has to close: the first ones say what is wrong, the rest are read
// past in silence.
constexpr int kMaxUnknownSymbolReports = 16;
constexpr auto& kMissingComma = "ＩＮＩファイル【 %s 】\n【 %s 】の後に【 , 】がありません"_sj;

// "%d": optional white space and sign, then at least one digit; what follows is
// ignored. Values out of range saturate like the C library's reading.
bool ReadInt(const std::string& text, int& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(begin, &end, 10);
    if (end == begin) {
        return false;
    }
    // "99999999999" becomes 2147483647, and "640.5" gives 640 because the reading stops at the
    // dot. Text without a number has already returned, leaving value untouched.
    value = static_cast<int>(
        std::clamp<long long>(read, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return true;
}

// Engine paths are matched without regard to ASCII case.
std::string IncludeKey(const std::string& name)
{
    return common::ToLower(filesystem::MakeGamePath(name));
}

}  // namespace

// Null outside the list, so index 0 of an empty list already gives null. The pointer leads into
// loadDll and may not outlive a change to that list.
const char* CIniFile::GetLoadDLL(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= loadDll.size()) {
        return nullptr;
    }
    return loadDll[static_cast<std::size_t>(index)].c_str();
}

bool CIniFile::Load(const std::string& name)
{
    const std::string key = IncludeKey(name);
    // Only files still being read count: a file included twice in a row is read twice, but a.inc
    // naming A.INC inside itself is refused, as the keys are lower-cased. With 32 files open, the
    // next one fails here too.
    if (reading_.size() >= kMaxIncludeDepth ||
        std::find(reading_.begin(), reading_.end(), key) != reading_.end()) {
        return usernotice::Error(common::Format(kSyntaxError, platform::ShownHostPath(name)));
    }
    std::vector<char> data;
    if (!filesystem::ReadFileToVector(filesystem::MakeGamePath(name), data)) {
        return usernotice::Error(common::Format(kReadFailed, platform::ShownHostPath(name)));
    }
    // The key stays listed only while its text is parsed and comes off after a failure too; left
    // behind, it would make a later Load of that name look like a loop.
    reading_.push_back(key);
    const bool ok = LoadText(name, std::move(data));
    reading_.pop_back();
    return ok;
}

bool CIniFile::LoadText(const std::string& name, std::vector<char> text)
{
    CIniTokenizer tokenizer(std::move(text));
    return Parse(name, tokenizer);
}

bool CIniFile::Parse(const std::string& name, CIniTokenizer& tokenizer)
{
    int unknownReports = 0;
    for (;;) {
        if (!tokenizer.NextToken()) {
            switch (tokenizer.GetState()) {
                case CIniTokenizer::State::kEnd:
                    return true;
                case CIniTokenizer::State::kTooLong:
                    return usernotice::Error(common::Format(kSyntaxError, platform::ShownHostPath(name)));
                default:
                    return usernotice::Error(common::Format(kParseFailed, platform::ShownHostPath(name)));
            }
        }
        // Copied, because ReadKey moves the tokenizer on and overwrites its token.
        const std::string key = tokenizer.GetToken();
        bool known = true;
        if (!ReadKey(name, key, tokenizer, known)) {
            // A value that is no token at all is the tokenizer's failure.
            const bool invalid = tokenizer.GetState() == CIniTokenizer::State::kInvalid;
            return usernotice::Error(
                common::Format(invalid ? kParseFailed : kSyntaxError, platform::ShownHostPath(name)));
        }
        // An unknown key does not stop the file, and only the key itself has been taken: for Foo =
        // 3, the tokens Foo, = and 3 are each reported. The count starts anew for each file,
        // included ones too.
        if (!known && unknownReports < kMaxUnknownSymbolReports) {
            ++unknownReports;
            usernotice::Error(common::Format(kUnknownSymbol, key));
        }
    }
}

bool CIniFile::ReadKey(const std::string& name, const std::string& key, CIniTokenizer& tokenizer, bool& known)
{
    struct IntKey {
        const char* key;
        int CIniFile::*field;
    };
    static const IntKey intKeys[] = {
        {"IniFileVersion", &CIniFile::iniFileVersion}, {"ViewWidth", &CIniFile::viewWidth},
        {"ViewHeight", &CIniFile::viewHeight},         {"SubViewWidth", &CIniFile::subViewWidth},
        {"SubViewHeight", &CIniFile::subViewHeight},
    };
    struct TextKey {
        const char* key;
        std::string CIniFile::*field;
    };
    static const TextKey textKeys[] = {
        {"GameName", &CIniFile::gameName}, {"RegName", &CIniFile::regName},
        {"CodeName", &CIniFile::codeName}, {"BootName", &CIniFile::bootName},
        {"DLL", &CIniFile::dllFolder},     {"SaveFolder", &CIniFile::saveFolder},
    };
    static const char* const ignoredKeys[] = {
        "MainVM", "UseCD", "MsgSkipName", "ShowSoundSettingMenu", "MainSurfaceBpp", "DefaultVolumeRate"};

    for (const IntKey& entry : intKeys) {
        if (key == entry.key) {
            return tokenizer.Expect("=") && tokenizer.NextToken() &&
                   ReadInt(tokenizer.GetToken(), this->*entry.field);
        }
    }
    for (const TextKey& entry : textKeys) {
        if (key == entry.key) {
            if (!tokenizer.Expect("=") || !tokenizer.NextToken()) {
                return false;
            }
            this->*entry.field = tokenizer.GetToken();
            return true;
        }
    }
    for (const char* ignored : ignoredKeys) {
        if (key == ignored) {
            // The value is still taken, or Parse would read it as the next key.
            return tokenizer.Expect("=") && tokenizer.NextToken();
        }
    }
    if (key == "UseJoypad") {
        if (!tokenizer.Expect("=") || !tokenizer.NextToken()) {
            return false;
        }
        // Only the exact lower-case word turns the joypad on; any other token turns it off without
        // an error.
        useJoypad = tokenizer.GetToken() == "true";
        return true;
    }
    if (key == "LoadDLL") {
        return ReadLoadDLLList(name, tokenizer);
    }
    if (key == "VolumeValancer") {
        if (!tokenizer.Expect("[") || !tokenizer.NextToken() || !tokenizer.Expect("]") ||
            !tokenizer.Expect("=") || !tokenizer.NextToken()) {
            return false;
        }
        // The second value is optional. Expect puts back a token that is not the comma, so Parse
        // finds it as the next key.
        return !tokenizer.Expect(",") || tokenizer.NextToken();
    }
    known = false;
    return true;
}

bool CIniFile::ReadInclude(const std::string& item, bool optional)
{
    // Only an optional include may be missing; a required one goes on to Load, which reports that
    // it cannot be read.
    if (optional && !filesystem::GameFileExists(item)) {
        return true;
    }
    return Load(item);
}

bool CIniFile::ReadLoadDLLList(const std::string& name, CIniTokenizer& tokenizer)
{
    if (!tokenizer.Expect("=") || !tokenizer.Expect("{")) {
        return false;
    }
    for (;;) {
        // The end of the text closes the list as "}" does. A tokenizer error also answers true
        // here, but it stays set, so Parse meets it at its next NextToken and reports it.
        if (!tokenizer.NextToken() || tokenizer.GetToken() == "}") {
            return true;
        }
        const std::string item = tokenizer.GetToken();
        const std::string extension = common::GetExtension(item);
        if (extension == "inc" || extension == "inn") {
            // Included files are read on the spot, which fixes the order of the names: if x.inc
            // lists b, then { "a", "x.inc", "c" } gives a, b, c.
            if (!ReadInclude(item, extension == "inn")) {
                return false;
            }
        } else {
            loadDll.push_back(item);
        }
        if (!tokenizer.NextToken() || tokenizer.GetToken() == "}") {
            return true;
        }
        if (tokenizer.GetToken() != ",") {
            usernotice::Error(
                common::Format(kMissingComma, platform::ShownHostPath(name), tokenizer.GetToken()));
            return false;
        }
    }
}

}  // namespace startup
