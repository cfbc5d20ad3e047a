// The text form of scenario functions: finding a function in a file and
// building its lines from its body tokens.
#include <functional>

#include "base/file.h"
#include "base/sjis_literal.h"
#include "data/scenario_format.h"
#include "data/scenario_function.h"
#include "data/scenario_value.h"

namespace advengine {

namespace {

constexpr auto& kUnsupportedForm =
    "非対応の書式です。対応している書式は「メッセージ【'～～'】／ブロック【{}】／if【if(関数()){}"_sj
    "】／関数呼び出し【関数();】」です。"_sj;
constexpr auto& kIfNoOpenParen = "ifの後に(が存在しませんでした。"_sj;
constexpr auto& kIfNoFunction = "if条件に関数名が存在しませんでした。"_sj;
constexpr auto& kIfNoCallOpenParen = "if条件の関数の後に(が存在しませんでした。"_sj;
constexpr auto& kIfNoCallCloseParen = "if条件の関数の後に)が存在しませんでした。"_sj;
constexpr auto& kIfOnlyEquality = "if条件は==のみ有効です。"_sj;
constexpr auto& kIfOnlyNumber = "if条件は関数の戻り値と数値の比較のみ有効です。"_sj;
constexpr auto& kIfNoCloseParen = "if条件の後に)が存在しませんでした。"_sj;
constexpr auto& kCallNoOpenParen = "関数名の後に(が存在しませんでした。"_sj;
constexpr auto& kCallBadValue =
    "値に使える書式は「数値／実数値／変数名／文字列／true／false」です。「数値／実数値／変数名」の先頭にマイ"_sj
    "ナスが使用できます。"_sj;
constexpr auto& kCallBadSeparator = "関数呼び出しの引数の後がカンマでも)でもありませんでした。"_sj;
constexpr auto& kCallNoSemicolon = "関数呼び出しの末尾にセミコロンが存在しませんでした。"_sj;

using TokenAction = std::function<void(const CToken&)>;

// Reads tokens up to a '{' and moves back before it; false at the end of input.
bool SeekOpenBrace(CTokenAnalyser& analyser)
{
    for (;;) {
        const CToken token = analyser.NextToken();
        if (token.kind == kTokenOpenBrace) {
            analyser.MoveBack();
            return true;
        }
        if (token.kind == kTokenEndOfInput) {
            return false;
        }
    }
}

// One block: a lone token, or braces with everything between them. A block cut
// off by the end of input ends there; only a block that never began is missing.
bool WalkBlock(CTokenAnalyser& analyser, const TokenAction& action)
{
    CToken token = analyser.NextToken();
    if (token.kind == kTokenEndOfInput) {
        return false;
    }
    if (token.kind != kTokenOpenBrace) {
        // Callers that just skip a block pass an empty action, and calling an empty std::function
        // would throw.
        if (action) {
            action(token);
        }
        return true;
    }
    // The outer braces aren't passed on but nested ones are: for { a { b } } the action gets a, {,
    // b and }, while depth goes 1, 2, 1, 0.
    int depth = 1;
    for (;;) {
        token = analyser.NextToken();
        if (token.kind == kTokenEndOfInput) {
            return true;
        }
        if (token.kind == kTokenOpenBrace) {
            ++depth;
        } else if (token.kind == kTokenCloseBrace && --depth == 0) {
            return true;
        }
        if (action) {
            action(token);
        }
    }
}

bool ReadScenarioFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    return filesystem::GetFileSize(path) <= kMaxScenarioTextSize && filesystem::ReadFileToVector(path, bytes);
}

// The analyser points into the vector, so the vector must stay alive and unchanged while the
// analyser is in use.
CTokenAnalyser MakeAnalyser(const std::vector<std::uint8_t>& bytes)
{
    return CTokenAnalyser(bytes.data(), bytes.data() + bytes.size());
}

}  // namespace

// Steps over whole functions (void, a name, anything up to '{', the block) and stops at the first
// token that isn't void. A name is listed before its body is sought, so void a() {} void b gives
// both a and b.
std::vector<std::string> ListFunctionNamesIn(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::string> names;
    CTokenAnalyser analyser = MakeAnalyser(bytes);
    while (!analyser.AtEnd()) {
        if (analyser.NextToken().text != "void") {
            break;
        }
        names.push_back(analyser.NextToken().text);
        if (!SeekOpenBrace(analyser)) {
            break;
        }
        WalkBlock(analyser, {});
    }
    return names;
}

// An empty list can also mean that the file was too large or couldn't be read.
std::vector<std::string> ListFunctionNames(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadScenarioFile(path, bytes)) {
        return {};
    }
    return ListFunctionNamesIn(bytes);
}

bool CFunctionSyntax::LoadText(const std::string& path, const std::string& name)
{
    Clear();
    std::vector<std::uint8_t> bytes;
    if (!ReadScenarioFile(path, bytes)) {
        return false;
    }
    return LoadTextFrom(bytes, path, name);
}

// Finds the named function, reads its attributes and keeps its body as tokens; Parse builds the
// lines later. With two functions of one name the first wins. A failure after attributes were
// stored calls Clear again, so none from a broken head stay behind.
bool CFunctionSyntax::LoadTextFrom(const std::vector<std::uint8_t>& bytes, const std::string& path,
                                   const std::string& name)
{
    Clear();
    CTokenAnalyser analyser = MakeAnalyser(bytes);
    for (;;) {
        if (analyser.AtEnd() || analyser.NextToken().text != "void") {
            return false;
        }
        if (analyser.NextToken().text == name) {
            analyser.MoveBack();
            break;
        }
        if (!SeekOpenBrace(analyser)) {
            return false;
        }
        WalkBlock(analyser, {});
    }
    // The head: anything up to the body's '{', with attributes in brackets.
    for (;;) {
        const CToken token = analyser.NextToken();
        if (token.kind == kTokenEndOfInput) {
            Clear();
            return false;
        }
        if (token.kind == kTokenOpenBrace) {
            analyser.MoveBack();
            break;
        }
        if (token.kind != kTokenOpenBracket) {
            continue;
        }
        // The saved position is just past the '[', while the five reads start again at the '['
        // itself. If they don't form [ "key" , "value" ], Restore resumes after the '[', so a '{'
        // among the tokens read ahead is still found as the start of the body.
        analyser.Save();
        analyser.MoveBack();
        const CToken open = analyser.NextToken();
        const CToken key = analyser.NextToken();
        const CToken comma = analyser.NextToken();
        const CToken value = analyser.NextToken();
        const CToken close = analyser.NextToken();
        if (open.kind == kTokenOpenBracket && key.kind == kTokenString && comma.kind == kTokenComma &&
            value.kind == kTokenString && close.kind == kTokenCloseBracket) {
            analyser.Drop();
            IndexList keyIndices = m_charMap.AddIndices(key.text);
            m_attributes[std::move(keyIndices)] = m_charMap.AddIndices(value.text);
        } else {
            analyser.Restore();
        }
    }
    std::vector<CToken> body;
    if (!WalkBlock(analyser, [&body](const CToken& token) { body.push_back(token); })) {
        Clear();
        return false;
    }
    m_bodyTokens = std::move(body);
    m_sourcePath = path;
    return true;
}

// Builds the lines once and remembers the outcome: later calls repeat the same success, or the
// same error token and text, without parsing again. The error arguments are written only on
// failure.
bool CFunctionSyntax::Parse(CToken& errorToken, std::string& errorText)
{
    if (m_parsed) {
        if (m_parseFailed) {
            errorToken = m_errorToken;
            errorText = m_errorText;
            return false;
        }
        return true;
    }
    m_parsed = true;
    // Lines already present are kept as they are, and an empty body is a valid function with no
    // lines.
    if (!m_lines.empty() || m_bodyTokens.empty()) {
        return true;
    }
    CTokenList tokens(m_bodyTokens);
    while (!tokens.AtEnd()) {
        std::string text;
        if (!ParseLine(tokens, text)) {
            m_lines.clear();
            m_parseFailed = true;
            // The failed attempts put the cursor back where the line began, so the error points at
            // the line's first token, not at the one that didn't fit.
            m_errorToken = tokens.Current();
            m_errorText = text;
            errorToken = m_errorToken;
            errorText = m_errorText;
            return false;
        }
    }
    return true;
}

// Tries the forms in turn: message, brace, if, then call. After a failed attempt, an empty
// errorText means the form didn't apply and the next may try; a filled one means it applied but
// was malformed, which ends the search. The caller must therefore pass an empty errorText.
bool CFunctionSyntax::ParseLine(CTokenList& tokens, std::string& errorText)
{
    tokens.Save();
    const CToken& first = tokens.Next();
    if (first.kind == kTokenMessage) {
        tokens.Drop();
        auto* line = new CMessageSyntax();
        line->message = m_charMap.AddIndices(first.text);
        line->text = m_charMap.AddIndices("'" + first.text + "'");
        line->line = first.line;
        line->column = first.column;
        AppendLine(line);
        return true;
    }
    if (first.kind == kTokenOpenBrace || first.kind == kTokenCloseBrace) {
        tokens.Drop();
        // A brace is a line by itself. In a body from LoadTextFrom no '}' comes without an earlier
        // '{', since WalkBlock ends the body there, but a body cut off by the end of input can
        // leave a '{' open.
        auto* line = new CBlockSyntax(first.kind == kTokenOpenBrace);
        line->text = m_charMap.AddIndices(first.text);
        line->line = first.line;
        line->column = first.column;
        AppendLine(line);
        return true;
    }
    tokens.Restore();
    if (ParseIf(tokens, errorText)) {
        return true;
    }
    if (!errorText.empty()) {
        return false;
    }
    if (ParseCall(tokens, errorText)) {
        return true;
    }
    if (errorText.empty()) {
        errorText = kUnsupportedForm;
    }
    return false;
}

// Accepts if ( name ( "string" ) == integer ), where the string may be left out. Returns false
// with errorText untouched when the line doesn't start with if or IF; after that, a mismatch goes
// through fail, which puts the cursor back and sets a message.
bool CFunctionSyntax::ParseIf(CTokenList& tokens, std::string& errorText)
{
    tokens.Save();
    const CToken keyword = tokens.Next();
    if (keyword.kind != kTokenName || (keyword.text != "if" && keyword.text != "IF")) {
        tokens.Restore();
        return false;
    }
    const auto fail = [&tokens, &errorText](const char* text) {
        tokens.Restore();
        errorText = text;
        return false;
    };
    if (tokens.Next().kind != kTokenOpenParen) {
        return fail(kIfNoOpenParen);
    }
    const CToken function = tokens.Next();
    if (function.kind != kTokenName) {
        return fail(kIfNoFunction);
    }
    if (tokens.Next().kind != kTokenOpenParen) {
        return fail(kIfNoCallOpenParen);
    }
    std::string argument;
    // A nested save looks one token ahead for the optional string. Both branches remove it, so
    // that a later fail restores the keyword's position and not this one.
    tokens.Save();
    if (const CToken& token = tokens.Next(); token.kind == kTokenString) {
        argument = token.text;
        tokens.Drop();
    } else {
        tokens.Restore();
    }
    if (tokens.Next().kind != kTokenCloseParen) {
        return fail(kIfNoCallCloseParen);
    }
    // The analyser gives each '=' as its own token, so equality is two in a row.
    if (tokens.Next().kind != kTokenEquals || tokens.Next().kind != kTokenEquals) {
        return fail(kIfOnlyEquality);
    }
    const CToken number = tokens.Next();
    // A minus is a separate token and a number with a period is a real, so neither -1 nor 1.5 is
    // accepted here.
    if (number.kind != kTokenInteger) {
        return fail(kIfOnlyNumber);
    }
    if (tokens.Next().kind != kTokenCloseParen) {
        return fail(kIfNoCloseParen);
    }
    tokens.Drop();
    auto* line = new CIFSyntax();
    line->function = m_charMap.AddIndices(function.text);
    line->argument = m_charMap.AddIndices(argument);
    ScanInt(number.text, line->number);
    line->lowerCase = keyword.text == "if";
    // The text gets one fixed layout whatever the source's spacing, and the argument loses its
    // quotes: if(a("x")==1) becomes if (a(x) == 1).
    line->text = m_charMap.AddIndices(keyword.text + " (" + function.text + "(" + argument +
                                      ") == " + number.text + ")");
    line->line = keyword.line;
    line->column = keyword.column;
    AppendLine(line);
    return true;
}

// Reads a string, or a name or number with an optional minus. The minus is kept as a flag and not
// in the text, so -5 gives negative with the text 5. On failure the cursor is back where it was
// and value is reset.
bool CFunctionSyntax::ParseValue(CTokenList& tokens, CValueSyntax& value)
{
    tokens.Save();
    CToken token = tokens.Next();
    value = CValueSyntax();
    if (token.kind == kTokenString) {
        tokens.Drop();
        value.kind = kValueString;
        value.text = m_charMap.AddIndices(token.text);
        return true;
    }
    if (token.kind == kTokenMinus) {
        value.negative = true;
        token = tokens.Next();
    }
    if (token.kind == kTokenName) {
        // Only the exact lower-case words are booleans; True is read as a variable.
        value.kind = token.text == "true" || token.text == "false" ? kValueBool : kValueVariable;
    } else if (token.kind == kTokenInteger) {
        value.kind = kValueNumber;
    } else if (token.kind == kTokenReal) {
        value.kind = kValueReal;
    } else {
        tokens.Restore();
        value = CValueSyntax();
        return false;
    }
    tokens.Drop();
    value.text = m_charMap.AddIndices(token.text);
    return true;
}

// Reads a name, an argument list and a semicolon. The list may be missing, so a; gives the same
// line as a();. As in ParseIf, a failure with errorText untouched says the line isn't a call at
// all.
bool CFunctionSyntax::ParseCall(CTokenList& tokens, std::string& errorText)
{
    tokens.Save();
    const CToken name = tokens.Next();
    if (name.kind != kTokenName) {
        tokens.Restore();
        return false;
    }
    const auto fail = [&tokens, &errorText](const char* text) {
        tokens.Restore();
        errorText = text;
        return false;
    };
    std::vector<CValueSyntax> arguments;
    if (const CToken& next = tokens.Next(); next.kind != kTokenSemicolon) {
        // The list's end token is answered without moving.
        if (next.kind != kTokenEmpty) {
            tokens.Back();
        }
        if (tokens.Next().kind != kTokenOpenParen) {
            return fail(kCallNoOpenParen);
        }
        // An argument may be left empty and still counts, so f(,1) and f(1,) both have two. A
        // leading comma adds the empty first one and is then put back for the loop to read as a
        // separator.
        bool listEnded = false;
        const CToken& first = tokens.Next();
        if (first.kind == kTokenCloseParen) {
            listEnded = true;
        } else if (first.kind == kTokenComma) {
            arguments.emplace_back();
            tokens.Back();
        } else {
            if (first.kind != kTokenEmpty) {
                tokens.Back();
            }
            CValueSyntax value;
            if (!ParseValue(tokens, value)) {
                return fail(kCallBadValue);
            }
            arguments.push_back(std::move(value));
        }
        // Each pass takes a comma and the value after it. When no value follows, an empty argument
        // is added and the token is left to the next pass, so f(1,,2) has three arguments, and
        // f(1,'x') is reported as a bad separator where f('x') is a bad value.
        while (!listEnded) {
            const CToken& token = tokens.Next();
            // Running out of tokens ends the list too, and the semicolon test below then reports
            // it.
            if (token.kind == kTokenCloseParen || token.kind == kTokenEmpty) {
                break;
            }
            if (token.kind != kTokenComma) {
                return fail(kCallBadSeparator);
            }
            CValueSyntax value;
            if (!ParseValue(tokens, value)) {
                value = CValueSyntax();
            }
            arguments.push_back(std::move(value));
        }
        if (tokens.Next().kind != kTokenSemicolon) {
            return fail(kCallNoSemicolon);
        }
    }
    tokens.Drop();
    auto* line = new CFunctionCallSyntax();
    std::string text = name.text + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        // Strings appear without quotes and the minus comes back from the flag: f( -5 ,"a")
        // becomes f(-5, a);. This must run before the arguments are moved into the line.
        text += (arguments[i].negative ? "-" : "") + m_charMap.MakeString(arguments[i].text);
    }
    text += ");";
    line->name = m_charMap.AddIndices(name.text);
    line->text = m_charMap.AddIndices(text);
    line->arguments = std::move(arguments);
    line->line = name.line;
    line->column = name.column;
    AppendLine(line);
    return true;
}

}  // namespace advengine
