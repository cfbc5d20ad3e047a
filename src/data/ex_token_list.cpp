/*
 * Turns one definition text into a list of tokens and rewrites that list in place until a parser
 * can walk it. Load or Tokenize fills the list, ExpandIncludes puts the tokens of included files
 * where the directives stood, ApplyConstants cuts out the #define and const statements and
 * replaces the names they define, and ResolveKetriConstants gives Ketri tokens their values.
 * Constants from an included file are known only if the includes are expanded first. Errors go to
 * a log that the caller owns and that the lists of included files share.
 */
#include "data/ex_token_list.h"

#include "base/file.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/debug_file_interface.h"
#include "data/ex_lexer.h"
#include "data/ex_log.h"

namespace exfile {

namespace {

// Constants that hold constants double with each level; these bound what one
// text can make of them.
constexpr std::size_t kMaxConstantTokens = 1 << 16;
// Bounds the tokens put in over the whole text, 1048576 in all: a constant of 65536 tokens can be
// used 16 times, and the 17th use fails.
constexpr std::size_t kMaxSubstitutedTokens = 1 << 20;
// Larger text is taken for unreadable rather than read whole into memory.
constexpr std::uint32_t kMaxTextFileSize = 256u * 1024u * 1024u;

constexpr auto& kDefinitionError =
    "#define/constの記述が不正です 必ず 【#define/const xxx 名前 = 式】の形にしてください"_sj;

SToken MakeToken(int kind, const std::string& text)
{
    SToken token;
    token.kind = kind;
    token.text = text;
    token.line = 0;
    return token;
}

bool IsDigits(const std::string& text, std::size_t from)
{
    if (from >= text.size()) {
        return false;
    }
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Takes one optional sign, digits and at most one full stop, which is cut out before the digits
// are checked: "-1.5" becomes "15" and passes, "1.2.3" becomes "12.3" and fails on the second
// stop. "5." and ".5" pass; a lone sign, a lone stop or an exponent does not.
bool IsNumberText(const std::string& text)
{
    if (text == "true" || text == "false") {
        return true;
    }
    const std::size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const std::size_t dot = text.find('.', start);
    if (dot == std::string::npos) {
        return IsDigits(text, start);
    }
    std::string digits = text.substr(start);
    digits.erase(dot - start, 1);
    return digits.find('.') == std::string::npos && IsDigits(digits, 0);
}

}  // namespace

// An empty file gives an empty list and counts as success. The path is kept because ExpandIncludes
// needs its folder; a list filled by Tokenize alone has none, and its #include directives stay in
// place.
bool CTokenList::Load(const std::string& path)
{
    tokens_.clear();
    cursor_ = tokens_.end();
    path_ = path;
    std::vector<std::uint8_t> bytes;
    if (filesystem::GetFileSize(path) > kMaxTextFileSize || !filesystem::ReadFileToVector(path, bytes)) {
        return false;
    }
    return Tokenize(bytes.data(), bytes.size());
}

bool CTokenList::Tokenize(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size == 0) {
        return true;
    }
    CTextLexer lexer(data, size, *log_);
    if (!lexer.Tokenize(tokens_)) {
        return false;
    }
    cursor_ = tokens_.begin();
    return true;
}

// Works depth first: an included list is loaded and expanded in full before its tokens are moved
// in. The visited list is never shortened, so a path may come in only once per run, whether nested
// or side by side; paths are compared as plain text. A file without tokens is not entered in it.
bool CTokenList::ExpandIncludes(std::vector<std::string>& visited)
{
    if (path_.empty() || tokens_.empty()) {
        return true;
    }
    visited.push_back(path_);
    for (auto it = tokens_.begin(); it != tokens_.end();) {
        if (it->kind != kTokenDirective || it->text != "#include") {
            ++it;
            continue;
        }
        const auto name = std::next(it);
        if (name == tokens_.end() || name->kind != kTokenString) {
            AppendTokenError(*log_, "#includの次は 必ず文字列を記述してください"_sj,
                             name == tokens_.end() ? nullptr : &*name);
            return false;
        }
        const std::string path = common::GetFolder(path_) + name->text;
        if (!filesystem::FileExists(path)) {
            AppendTokenError(*log_, "#includに指定されたファイルが存在しません"_sj, &*name);
            return false;
        }
        for (const std::string& seen : visited) {
            if (seen == path) {
                AppendTokenError(*log_, "#includの再帰宣言が検出されました"_sj, &*name);
                return false;
            }
        }
        CTokenList included(*log_);
        if (!included.Load(path) || !included.ExpandIncludes(visited)) {
            AppendTokenError(*log_, "#includの反映に失敗しました"_sj, &*name);
            return false;
        }
        const auto after = std::next(name);
        // Splice moves the list nodes, without copying, in front of the token after the name. The
        // erase then takes the directive and the name, and the scan resumes behind the inserted
        // tokens, which are already expanded.
        tokens_.splice(after, included.tokens_);
        it = tokens_.erase(it, std::next(name));
        it = after;
    }
    cursor_ = tokens_.begin();
    return true;
}

bool CTokenList::CheckLiterals()
{
    bool ok = true;
    for (const SToken& token : tokens_) {
        if (token.kind == kTokenLiteral && !IsNumberText(token.text)) {
            AppendTokenError(*log_, "数字トークンを数値に変換できませんでした"_sj, &token);
            ok = false;
        }
    }
    return ok;
}

// Collects over the whole text first, so a name may be used above its definition; only inside
// another constant's value must it be defined earlier.
bool CTokenList::ApplyConstants()
{
    ConstantTable constants;
    bool ok = true;
    CollectConstants(constants, ok);
    ok = SubstituteConstants(constants) && ok;
    cursor_ = tokens_.begin();
    return ok;
}

// The head left for ParseConstantDefinition is one token: the #define directive, or the int, float
// or string after an erased const. A const without such a type loses only the const word, and the
// scan goes on at the token behind it.
void CTokenList::CollectConstants(ConstantTable& constants, bool& ok)
{
    for (auto it = tokens_.begin(); it != tokens_.end();) {
        if (it->kind == kTokenTypeWord && it->text == "const") {
            const auto next = std::next(it);
            if (next == tokens_.end() || next->kind != kTokenTypeWord ||
                (next->text != "int" && next->text != "float" && next->text != "string")) {
                AppendTokenError(*log_,
                                 "constの記述が不正です "_sj
                                 "必ずconstの次は[int/float/string]のいずれかを記述してください"_sj,
                                 next == tokens_.end() ? nullptr : &*next);
                ok = false;
                it = tokens_.erase(it);
                continue;
            }
            it = tokens_.erase(it);
        } else if (it->kind != kTokenDirective || it->text != "#define") {
            ++it;
            continue;
        }
        if (!ParseConstantDefinition(it, constants)) {
            ok = false;
        }
    }
}

// Reads one comma-separated list of names, each with or without a value, and erases the statement
// from the head up to where reading stopped, also after an error. At least the head goes, so the
// caller's loop moves on.
bool CTokenList::ParseConstantDefinition(Iterator& it, ConstantTable& constants)
{
    const Iterator head = it;
    Iterator cur = std::next(head);
    // Automatic values count up from the last written value (or 0), so a long
    // list of them does not nest each value inside the next.
    std::vector<SToken> base;
    int steps = 0;
    bool ok = true;
    while (true) {
        if (cur == tokens_.end() || cur->kind != kTokenName) {
            AppendTokenError(*log_, kDefinitionError, &*head);
            ok = false;
            break;
        }
        const std::string name = cur->text;
        ++cur;
        std::vector<SToken> sequence;
        if (cur != tokens_.end() && cur->kind == kTokenAssign) {
            ++cur;
            if (!ParseConstantValue(cur, *head, constants, sequence) ||
                sequence.size() > kMaxConstantTokens) {
                AppendTokenError(*log_, kDefinitionError, &*head);
                ok = false;
                break;
            }
            // A written value restarts the count: in "const int A = 5, B, C" B becomes (int(5)+1)
            // and C becomes (int(5)+2).
            base = sequence;
            steps = 0;
        } else if (head->text == "string") {
            AppendTokenError(*log_, "const stringには必ず定義内容を記述してください"_sj, &*head);
            AppendTokenError(*log_, kDefinitionError, &*head);
            ok = false;
            break;
        } else {
            sequence = MakeAutoConstantValue(*head, base.empty() ? nullptr : &base, steps);
            // With no written value so far, the first name gets 0 and becomes the base, with steps
            // still 0, so "#define A, B, C" gives (0), ((0)+1) and ((0)+2).
            if (base.empty()) {
                base = sequence;
            } else {
                ++steps;
            }
        }
        // emplace keeps an existing entry, so of two definitions of one name the first holds.
        constants.emplace(name, std::move(sequence));
        if (cur != tokens_.end() && cur->kind == kTokenComma) {
            ++cur;
            continue;
        }
        if (cur != tokens_.end() && cur->kind == kTokenSemicolon) {
            ++cur;
        }
        break;
    }
    it = tokens_.erase(head, cur);
    return ok;
}

// Builds a value whose names are already replaced by their tokens, so substitution needs no second
// pass and no constant can refer to itself. A number is one operand with an optional sign and type
// word; a longer expression must stand in parentheses, as reading stops after the operand.
bool CTokenList::ParseConstantValue(Iterator& it, const SToken& head, const ConstantTable& constants,
                                    std::vector<SToken>& sequence)
{
    const bool isDefine = head.kind == kTokenDirective;
    if (it == tokens_.end()) {
        return false;
    }
    if (it->kind == kTokenString) {
        if (!isDefine && head.text != "string") {
            AppendTokenError(*log_, "#define/const string以外で文字列を定義することはできません"_sj, &*it);
            return false;
        }
        sequence.push_back(*it++);
        return true;
    }
    if (head.text == "string") {
        AppendTokenError(*log_, "const stringに文字列以外を定義することはできません"_sj, &*it);
        return false;
    }
    if (!isDefine) {
        sequence.push_back(MakeToken(kTokenTypeWord, head.text));
    }
    // The parentheses keep the value whole among other operators: "const float X = -2" is stored
    // as float(-2).
    sequence.push_back(MakeToken(kTokenOpenParen, "("));
    if (it->kind == kTokenPlus || it->kind == kTokenMinus) {
        sequence.push_back(*it++);
    }
    if (it != tokens_.end() && it->kind == kTokenTypeWord) {
        sequence.push_back(*it++);
    }
    if (it == tokens_.end()) {
        return false;
    }
    if (it->kind == kTokenLiteral) {
        sequence.push_back(*it++);
    } else if (it->kind == kTokenName) {
        const auto found = constants.find(it->text);
        if (found == constants.end()) {
            AppendTokenError(*log_, "定義されていない定数名が現れました"_sj, &*it);
            return false;
        }
        sequence.insert(sequence.end(), found->second.begin(), found->second.end());
        ++it;
    } else if (it->kind == kTokenOpenParen) {
        int depth = 0;
        bool ok = true;
        // Copies up to the matching closing parenthesis. With A stored as (2), "#define B = (A+1)"
        // is stored as (((2)+1)). An unknown name does not stop the loop, so the others in the
        // expression are logged too.
        do {
            if (it->kind == kTokenOpenParen) {
                ++depth;
            } else if (it->kind == kTokenCloseParen) {
                --depth;
            }
            if (it->kind == kTokenName) {
                const auto found = constants.find(it->text);
                if (found == constants.end()) {
                    AppendTokenError(*log_, "定義されていない定数名が現れました"_sj, &*it);
                    ok = false;
                } else {
                    sequence.insert(sequence.end(), found->second.begin(), found->second.end());
                }
            } else {
                sequence.push_back(*it);
            }
            ++it;
        } while (depth > 0 && it != tokens_.end());
        if (!ok || depth > 0) {
            return false;
        }
    } else {
        return false;
    }
    sequence.push_back(MakeToken(kTokenCloseParen, ")"));
    return true;
}

// The base brings its own type word, if it has one, so only the first automatic value adds it. For
// the first name after the base steps is 0, hence the plus one.
std::vector<SToken> CTokenList::MakeAutoConstantValue(const SToken& head, const std::vector<SToken>* previous,
                                                      int steps)
{
    std::vector<SToken> sequence;
    if (previous == nullptr) {
        if (head.kind != kTokenDirective) {
            sequence.push_back(MakeToken(kTokenTypeWord, head.text));
        }
        sequence.push_back(MakeToken(kTokenOpenParen, "("));
        sequence.push_back(MakeToken(kTokenLiteral, "0"));
        sequence.push_back(MakeToken(kTokenCloseParen, ")"));
        return sequence;
    }
    sequence.push_back(MakeToken(kTokenOpenParen, "("));
    sequence.insert(sequence.end(), previous->begin(), previous->end());
    sequence.push_back(MakeToken(kTokenPlus, "+"));
    sequence.push_back(MakeToken(kTokenLiteral, common::IntToString(steps + 1)));
    sequence.push_back(MakeToken(kTokenCloseParen, ")"));
    return sequence;
}

bool CTokenList::SubstituteConstants(const ConstantTable& constants)
{
    if (constants.empty()) {
        return true;
    }
    // Counted before anything is inserted, so a text that would grow too large
    // fails at once.
    std::size_t inserted = 0;
    for (const SToken& token : tokens_) {
        if (token.kind != kTokenName) {
            continue;
        }
        if (const auto found = constants.find(token.text); found != constants.end()) {
            inserted += found->second.size();
            if (inserted > kMaxSubstitutedTokens) {
                AppendTokenError(*log_, kDefinitionError, &token);
                return false;
            }
        }
    }
    for (auto it = tokens_.begin(); it != tokens_.end();) {
        const auto found = it->kind == kTokenName ? constants.find(it->text) : constants.end();
        if (found == constants.end()) {
            ++it;
            continue;
        }
        const int line = it->line;
        for (SToken token : found->second) {
            // The inserted tokens take the line of the use, so later messages point there and not
            // at the definition.
            token.line = line;
            tokens_.insert(it, std::move(token));
        }
        it = tokens_.erase(it);
    }
    return true;
}

// Changes tokens in place, so the cursor stays valid. The source is asked for an int, float, bool
// and string in that order, and the first hit wins. An unknown name becomes 0 and makes the result
// false, but the remaining tokens are still resolved.
bool CTokenList::ResolveKetriConstants(IDebugFile* source)
{
    if (source == nullptr) {
        return true;
    }
    bool ok = true;
    for (SToken& token : tokens_) {
        if (token.kind != kTokenKetri) {
            continue;
        }
        token.lexedText = token.text;
        token.replaced = true;
        const char* name = token.lexedText.c_str();
        if (source->HasIntConstant(name)) {
            token.text = common::Format("%d", source->GetIntConstant(name));
            token.kind = kTokenLiteral;
        } else if (source->HasFloatConstant(name)) {
            // %f writes six decimals, so 0.00000012 becomes 0.000000.
            token.text = common::Format("%f", source->GetFloatConstant(name));
            token.kind = kTokenLiteral;
        } else if (source->HasBoolConstant(name)) {
            token.text = source->GetBoolConstant(name) ? "1" : "0";
            token.kind = kTokenLiteral;
        } else if (source->HasStringConstant(name)) {
            const char* text = source->GetStringConstant(name);
            token.text = text == nullptr ? "" : text;
            token.kind = kTokenString;
        } else {
            AppendTokenError(*log_, "Ketri定数が存在しませんでした。"_sj, &token);
            token.text = "0";
            token.kind = kTokenLiteral;
            ok = false;
        }
    }
    return ok;
}

SToken* CTokenList::MoveNext()
{
    if (cursor_ != tokens_.end()) {
        ++cursor_;
    }
    return Current();
}

// From the end this steps to the last token, so a second call after running off the front goes on
// from the back of the list.
SToken* CTokenList::MovePrevious()
{
    if (cursor_ == tokens_.begin()) {
        cursor_ = tokens_.end();
        return nullptr;
    }
    --cursor_;
    return Current();
}

SToken* CTokenList::PeekNext()
{
    if (cursor_ == tokens_.end()) {
        return nullptr;
    }
    const auto next = std::next(cursor_);
    return next == tokens_.end() ? nullptr : &*next;
}

}  // namespace exfile
