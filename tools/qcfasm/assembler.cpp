#include "qcfasm/assembler.h"

#include <charconv>
#include <cstring>
#include <map>
#include <optional>

#include "base/file.h"
#include "base/sjis.h"
#include "platform/host_fs.h"
#include "vm/opcodes.h"

namespace qcfasm {

namespace {

using ryn3vm::CObjType;
namespace typecode = ryn3vm::typecode;

enum class TokenKind { Word, String, Punct };

struct Token {
    TokenKind kind = TokenKind::Word;
    // Words and strings as written (UTF-8, escapes of strings decoded); a punctuation character.
    std::string text;

    bool Is(char punct) const { return kind == TokenKind::Punct && text.size() == 1 && text[0] == punct; }
    bool IsWord(const char* word) const { return kind == TokenKind::Word && text == word; }
};

bool IsPunct(char c)
{
    return std::strchr("(),=<>&?", c) != nullptr;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Splits one line; ';' outside a string starts a comment.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error)
{
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (IsSpace(c)) {
            ++i;
        } else if (c == ';') {
            break;
        } else if (IsPunct(c)) {
            tokens.push_back({TokenKind::Punct, std::string(1, c)});
            ++i;
        } else if (c == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    text += d;
                    continue;
                }
                if (i >= line.size()) {
                    break;
                }
                const char e = line[i++];
                switch (e) {
                    case 'n':
                        text += '\n';
                        break;
                    case 't':
                        text += '\t';
                        break;
                    case 'r':
                        text += '\r';
                        break;
                    case '"':
                    case '\\':
                        text += e;
                        break;
                    case 'x': {
                        const int high = i < line.size() ? HexDigit(line[i]) : -1;
                        const int low = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
                            error = "bad escape \\x in string";
                            return false;
                        }
                        text += static_cast<char>(high * 16 + low);
                        i += 2;
                        break;
                    }
                    default:
                        error = std::string("unknown escape \\") + e + " in string";
                        return false;
                }
            }
            if (!closed) {
                error = "unterminated string";
                return false;
            }
            tokens.push_back({TokenKind::String, std::move(text)});
        } else {
            const std::size_t start = i;
            while (i < line.size() && !IsSpace(line[i]) && !IsPunct(line[i]) && line[i] != '"' &&
                   line[i] != ';') {
                ++i;
            }
            tokens.push_back({TokenKind::Word, line.substr(start, i - start)});
        }
    }
    return true;
}

std::optional<std::int32_t> ParseInt(const std::string& text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    if (negative ? value > 0x80000000u : value > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    const auto bits = static_cast<std::uint32_t>(negative ? 0 - value : value);
    return static_cast<std::int32_t>(bits);
}

std::optional<float> ParseFloat(const std::string& text)
{
    std::string_view digits = text;
    if (!digits.empty() && (digits.back() == 'f' || digits.back() == 'F')) {
        digits.remove_suffix(1);
    }
    if (!digits.empty() && digits[0] == '+') {
        digits.remove_prefix(1);
    }
    float value = 0.0f;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

bool LooksLikeFloat(const std::string& text)
{
    if (text.size() > 1 && (text[0] == '0' || text[1] == '0') &&
        text.find_first_of("xX") != std::string::npos) {
        return false;
    }
    return text.find_first_of(".eE") != std::string::npos || text.back() == 'f' || text.back() == 'F';
}

// Program text (Shift_JIS) as the UTF-8 of error messages.
std::string ShownText(const std::string& text)
{
    std::string utf8;
    common::SJISToUTF8(utf8, text);
    return utf8;
}

std::int32_t FloatBits(float value)
{
    std::int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class TokenCursor {
public:
    explicit TokenCursor(const std::vector<Token>& tokens, std::size_t position = 0)
        : m_tokens(tokens), m_position(position)
    {
    }

    bool AtEnd() const { return m_position >= m_tokens.size(); }
    const Token* Peek() const { return AtEnd() ? nullptr : &m_tokens[m_position]; }
    const Token* Next() { return AtEnd() ? nullptr : &m_tokens[m_position++]; }
    bool Accept(char punct)
    {
        if (!AtEnd() && m_tokens[m_position].Is(punct)) {
            ++m_position;
            return true;
        }
        return false;
    }
    bool AcceptWord(const char* word)
    {
        if (!AtEnd() && m_tokens[m_position].IsWord(word)) {
            ++m_position;
            return true;
        }
        return false;
    }

private:
    const std::vector<Token>& m_tokens;
    std::size_t m_position;
};

// The reference type of each value type that "ref" may precede.
int RefCodeOf(int code)
{
    switch (code) {
        case typecode::kInt:
            return typecode::kRefInt;
        case typecode::kFloat:
            return typecode::kRefFloat;
        case typecode::kString:
            return typecode::kRefString;
        case typecode::kBool:
            return typecode::kRefBool;
        case typecode::kStruct:
            return typecode::kRefStruct;
        case typecode::kDelegate:
            return typecode::kRefDelegate;
        case typecode::kArray:
            return typecode::kRefArray;
        case typecode::kEnum:
            return typecode::kRefEnum;
        default:
            return -1;
    }
}

struct CodeFixup {
    std::uint32_t offset = 0;
    ryn3vm::OperandKind kind = ryn3vm::OperandKind::Value;
    Token token;
    // For a library function: the library operand before it, by number or by name.
    std::int32_t library = -1;
    std::optional<Token> libraryName;
    int line = 0;
};

struct SwitchFixup {
    int table = 0;
    // -1 for the default address.
    int caseIndex = -1;
    std::string label;
    int line = 0;
};

struct StructFixup {
    int index = 0;
    bool constructor = true;
    Token token;
    int line = 0;
};

enum class Block { None, Function, Struct, Library, Switch };

class Session {
public:
    Session(const std::string& fileName, CProgramWriter& writer, std::vector<std::string>& errors,
            std::vector<std::int32_t>& lineAddresses, std::vector<CAssembler::SIncludedFile>& included,
            DebugInfo& constants)
        : m_fileName(fileName),
          m_writer(writer),
          m_errors(errors),
          m_lineAddresses(lineAddresses),
          m_included(included),
          m_constants(constants)
    {
    }

    bool Run(const std::string& source);

private:
    // Lines are numbered through the main file and every file it includes, in
    // the order they are read; an error names the file and its own line.
    bool Error(const std::string& reason, int line = 0)
    {
        m_errors.push_back(Where(line != 0 ? line : m_line) + ": " + reason);
        return false;
    }
    std::string Where(int line) const
    {
        if (line < 1 || static_cast<std::size_t>(line) > m_origins.size()) {
            return m_fileName + ":" + std::to_string(line);
        }
        const LineOrigin& origin = m_origins[static_cast<std::size_t>(line) - 1];
        return m_files[origin.file] + ":" + std::to_string(origin.line);
    }
    bool ReadLines(const std::string& source, std::size_t file, int depth,
                   std::vector<std::vector<Token>>& lines);
    bool ReadInclude(const std::vector<Token>& tokens, std::size_t file, int line, int depth,
                     std::vector<std::vector<Token>>& lines);

    bool ToProgramText(const std::string& utf8, std::string& text);
    bool ToProgramText(const std::string& utf8, ryn3vm::DescText& text);
    void CollectTypeNames(const std::vector<std::vector<Token>>& lines);
    bool HandleLine(const std::vector<Token>& tokens);
    bool HandleDirective(const std::string& name, TokenCursor& cursor);
    bool HandleLocal(TokenCursor& cursor);
    bool HandleStructLine(const std::string& name, TokenCursor& cursor);
    bool HandleSwitchLine(const std::string& name, TokenCursor& cursor);
    bool HandleLibraryFunction(TokenCursor& cursor);
    bool HandleTopLevel(const std::string& name, TokenCursor& cursor);
    bool HandleGlobal(TokenCursor& cursor);
    bool HandleConstant(TokenCursor& cursor);
    bool BeginSwitch(TokenCursor& cursor);
    bool HandleInstruction(const std::string& name, TokenCursor& cursor);
    bool ExpectEnd(TokenCursor& cursor);

    bool ParseType(TokenCursor& cursor, CObjType& type);
    bool ParseBaseType(TokenCursor& cursor, CObjType& type);
    bool ParseName(TokenCursor& cursor, std::string& name, const char* what);
    bool ParseNumber(TokenCursor& cursor, std::int32_t& value, const char* what);
    bool ParseVariable(TokenCursor& cursor, ryn3vm::VariableDesc& variable, bool nameRequired);
    bool ParseDefault(TokenCursor& cursor, ryn3vm::VariableDesc& variable);
    bool ParseArguments(TokenCursor& cursor, ryn3vm::FunctionDesc& function);
    bool ParseSignature(TokenCursor& cursor, CObjType& returnType, std::string& name,
                        ryn3vm::FunctionDesc& function);
    bool ParseSignature(TokenCursor& cursor, CObjType& returnType, ryn3vm::DescText& name,
                        ryn3vm::FunctionDesc& function);
    bool ParseOperand(TokenCursor& cursor, ryn3vm::OperandKind kind, std::int32_t& value,
                      std::optional<Token>& symbol);

    bool BeginFunction(TokenCursor& cursor);
    bool EndBlock();
    bool Finish();
    bool ResolveFunction(const Token& token, int line, std::int32_t& number);
    bool ResolveLabel(const std::string& label, int line, std::int32_t& address);
    bool ResolveCodeFixup(const CodeFixup& fixup);
    int InternString(const std::string& text);
    int InternMessage(const std::string& text);
    int FindOrAddLibrary(const std::string& name);

    struct LineOrigin {
        std::size_t file;
        int line;
        // The main file's line the debug information gives this line's code to.
        int mainLine;
    };

    const std::string& m_fileName;
    std::vector<std::string> m_files;
    std::vector<LineOrigin> m_origins;
    int m_mainLineCount = 0;
    CProgramWriter& m_writer;
    std::vector<std::string>& m_errors;
    std::vector<std::int32_t>& m_lineAddresses;
    // Included file n is m_files[n + 1].
    std::vector<CAssembler::SIncludedFile>& m_included;
    DebugInfo& m_constants;
    int m_line = 0;

    std::map<std::string, int> m_structNames;
    std::map<std::string, int> m_delegateNames;
    std::map<std::string, int> m_enumNames;
    std::map<std::string, int> m_libraryNames;
    std::map<std::string, int> m_switchNames;
    std::map<std::string, int> m_groupNames;
    std::map<std::string, int> m_strings;
    std::map<std::string, int> m_messages;
    std::map<std::string, std::uint32_t> m_labels;

    std::vector<CodeFixup> m_codeFixups;
    std::vector<SwitchFixup> m_switchFixups;
    std::vector<StructFixup> m_structFixups;
    std::optional<std::pair<Token, int>> m_main;

    Block m_block = Block::None;
    int m_blockLine = 0;
    int m_blockIndex = -1;
    bool m_sawCode = false;
};

bool Session::ToProgramText(const std::string& utf8, ryn3vm::DescText& text)
{
    std::string converted;
    if (!ToProgramText(utf8, converted)) {
        return false;
    }
    text = converted;
    return true;
}

bool Session::ToProgramText(const std::string& utf8, std::string& text)
{
    if (!common::UTF8ToSJIS(text, utf8) || text.size() != std::strlen(text.c_str())) {
        return Error("'" + utf8 + "' has no Shift_JIS form");
    }
    return true;
}

// Struct, delegate and enum names may be used before their declaration, so
// they are numbered first, in the order the second pass adds them.
void Session::CollectTypeNames(const std::vector<std::vector<Token>>& lines)
{
    int structs = 0;
    int delegates = 0;
    int enums = 0;
    for (const auto& tokens : lines) {
        if (tokens.size() < 2 || tokens[0].kind != TokenKind::Word) {
            continue;
        }
        std::string name;
        if (tokens[0].text == ".struct" && tokens[1].kind == TokenKind::Word) {
            if (common::UTF8ToSJIS(name, tokens[1].text)) {
                m_structNames.try_emplace(name, structs);
            }
            ++structs;
        } else if (tokens[0].text == ".enum" && tokens[1].kind == TokenKind::Word) {
            if (common::UTF8ToSJIS(name, tokens[1].text)) {
                m_enumNames.try_emplace(name, enums);
            }
            ++enums;
        } else if (tokens[0].text == ".delegate") {
            for (std::size_t i = 2; i < tokens.size(); ++i) {
                if (tokens[i].Is('(') && tokens[i - 1].kind == TokenKind::Word) {
                    if (common::UTF8ToSJIS(name, tokens[i - 1].text)) {
                        m_delegateNames.try_emplace(name, delegates);
                    }
                    break;
                }
            }
            ++delegates;
        }
    }
}

// Included files nest at most this deep, which also ends a file including itself.
constexpr int kMaxIncludeDepth = 16;

// The path of an included file: as written when absolute, else beside the file
// that includes it.
std::string IncludedPath(const std::string& includer, const std::string& name)
{
    if (!name.empty() && name.front() == '/') {
        return name;
    }
    const std::size_t slash = includer.find_last_of('/');
    return slash == std::string::npos ? name : includer.substr(0, slash + 1) + name;
}

bool Session::ReadLines(const std::string& source, std::size_t file, int depth,
                        std::vector<std::vector<Token>>& lines)
{
    std::size_t start = 0;
    bool ok = true;
    int lineNumber = 0;
    while (start <= source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string::npos) {
            end = source.size();
        }
        ++lineNumber;
        if (depth == 0) {
            m_mainLineCount = lineNumber;
        }
        std::vector<Token> tokens;
        std::string error;
        const int mainLine = depth == 0 ? lineNumber : m_origins.back().mainLine;
        m_origins.push_back({file, lineNumber, mainLine});
        const int line = static_cast<int>(m_origins.size());
        if (!Tokenize(source.substr(start, end - start), tokens, error)) {
            Error(error, line);
            ok = false;
            lines.emplace_back();
        } else if (!tokens.empty() && tokens[0].kind == TokenKind::Word && tokens[0].text == ".include") {
            lines.emplace_back();
            ok = ReadInclude(tokens, file, line, depth, lines) && ok;
        } else {
            lines.push_back(std::move(tokens));
        }
        start = end + 1;
    }
    if (file > 0 && file <= m_included.size()) {
        m_included[file - 1].lines.assign(static_cast<std::size_t>(lineNumber), -1);
    }
    return ok;
}

bool Session::ReadInclude(const std::vector<Token>& tokens, std::size_t file, int line, int depth,
                          std::vector<std::vector<Token>>& lines)
{
    if (tokens.size() != 2 || tokens[1].kind != TokenKind::String) {
        return Error(".include takes one file name in quotes", line);
    }
    if (depth >= kMaxIncludeDepth) {
        return Error(".include nests deeper than " + std::to_string(kMaxIncludeDepth) + " files", line);
    }
    const std::string path = IncludedPath(m_files[file], tokens[1].text);
    std::string enginePath;
    std::vector<char> text;
    if (!platform::ToEnginePath(path, enginePath) || !filesystem::ReadFileToVector(enginePath, text)) {
        return Error("cannot read the included file '" + path + "'", line);
    }
    m_files.push_back(path);
    m_included.push_back({path, std::string(text.begin(), text.end()), {}});
    return ReadLines(std::string(text.begin(), text.end()), m_files.size() - 1, depth + 1, lines);
}

bool Session::Run(const std::string& source)
{
    std::vector<std::vector<Token>> lines;
    m_files.assign(1, m_fileName);
    if (!ReadLines(source, 0, 0, lines)) {
        return false;
    }
    m_lineAddresses.assign(static_cast<std::size_t>(m_mainLineCount), -1);
    CollectTypeNames(lines);
    m_writer.AddLibrary("system");
    m_libraryNames["system"] = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        m_line = static_cast<int>(i) + 1;
        if (!lines[i].empty()) {
            HandleLine(lines[i]);
        }
    }
    m_line = static_cast<int>(lines.size());
    if (m_block != Block::None) {
        const LineOrigin& begun = m_origins[static_cast<std::size_t>(m_blockLine) - 1];
        Error("missing .end for the block begun on line " + std::to_string(begun.line) +
              (begun.file == 0 ? std::string() : " of " + m_files[begun.file]));
    }
    return Finish() && m_errors.empty();
}

bool Session::HandleLine(const std::vector<Token>& tokens)
{
    TokenCursor cursor(tokens);
    const Token* first = cursor.Next();
    if (first->kind != TokenKind::Word) {
        return Error("a line starts with a directive, a label or an instruction");
    }
    // "name:" defines a label; "a::b" inside a name is not one.
    const std::string& word = first->text;
    if (word.size() > 1 && word.back() == ':' && word[word.size() - 2] != ':') {
        if (m_block != Block::Function) {
            return Error("label outside a function");
        }
        std::string label = word.substr(0, word.size() - 1);
        if (!m_labels.try_emplace(label, m_writer.GetCodeSize()).second) {
            return Error("label '" + label + "' is defined twice");
        }
        if (cursor.AtEnd()) {
            return true;
        }
        const Token* next = cursor.Next();
        if (next->kind != TokenKind::Word) {
            return Error("an instruction must follow the label");
        }
        return HandleInstruction(next->text, cursor);
    }
    if (word[0] == '.') {
        return HandleDirective(word, cursor);
    }
    return HandleInstruction(word, cursor);
}

bool Session::ExpectEnd(TokenCursor& cursor)
{
    if (!cursor.AtEnd()) {
        return Error("unexpected '" + cursor.Peek()->text + "'");
    }
    return true;
}

bool Session::ParseName(TokenCursor& cursor, std::string& name, const char* what)
{
    const Token* token = cursor.Next();
    if (token == nullptr || token->kind != TokenKind::Word) {
        return Error(std::string("expected ") + what);
    }
    return ToProgramText(token->text, name);
}

bool Session::ParseNumber(TokenCursor& cursor, std::int32_t& value, const char* what)
{
    const Token* token = cursor.Next();
    std::optional<std::int32_t> number;
    if (token != nullptr && token->kind == TokenKind::Word) {
        number = ParseInt(token->text);
    }
    if (!number) {
        return Error(std::string("expected ") + what +
                     (token != nullptr ? ", found '" + token->text + "'" : ""));
    }
    value = *number;
    return true;
}

bool Session::ParseType(TokenCursor& cursor, CObjType& type)
{
    if (cursor.AcceptWord("ref")) {
        CObjType target;
        if (!ParseBaseType(cursor, target)) {
            return false;
        }
        if (cursor.Accept('?')) {
            type = CObjType(typecode::kRefOptional, -1, {target});
            return true;
        }
        const int code = RefCodeOf(target.GetCode());
        if (code < 0) {
            return Error("'ref' cannot precede this type");
        }
        type = CObjType(code, target.GetIndex(), target.GetElements());
        return true;
    }
    if (!ParseBaseType(cursor, type)) {
        return false;
    }
    for (;;) {
        if (cursor.Accept('&')) {
            type = CObjType::MakeRef(type);
        } else if (cursor.Accept('?')) {
            type = CObjType(typecode::kOptional, -1, {type});
        } else {
            return true;
        }
    }
}

bool Session::ParseBaseType(TokenCursor& cursor, CObjType& type)
{
    const Token* token = cursor.Next();
    if (token == nullptr || token->kind != TokenKind::Word) {
        return Error("expected a type");
    }
    static const std::map<std::string, int> kPlain = {
        {"void", typecode::kVoid},     {"int", typecode::kInt},   {"float", typecode::kFloat},
        {"string", typecode::kString}, {"bool", typecode::kBool},
    };
    if (const auto plain = kPlain.find(token->text); plain != kPlain.end()) {
        type = CObjType(plain->second);
        return true;
    }
    if (token->text == "array") {
        CObjType element;
        if (!cursor.Accept('<') || !ParseType(cursor, element) || !cursor.Accept('>')) {
            return Error("expected array<type>");
        }
        type = CObjType(typecode::kArray, -1, {element});
        return true;
    }
    if (token->text == "type") {
        // type(code, index, element...): any descriptor, for codes without a name of their own.
        std::int32_t code = 0;
        if (!cursor.Accept('(') || !ParseNumber(cursor, code, "a type code") || !cursor.Accept(',')) {
            return Error("expected type(code, index, elements...)");
        }
        std::int32_t index = -1;
        const Token* indexToken = cursor.Peek();
        if (indexToken != nullptr && indexToken->kind == TokenKind::Word && !ParseInt(indexToken->text)) {
            std::string name;
            ParseName(cursor, name, "an index");
            const std::map<std::string, int>* tables[] = {&m_structNames, &m_delegateNames, &m_enumNames};
            bool found = false;
            for (const auto* table : tables) {
                if (const auto entry = table->find(name); entry != table->end()) {
                    index = entry->second;
                    found = true;
                    break;
                }
            }
            if (!found) {
                return Error("unknown type name '" + indexToken->text + "'");
            }
        } else if (!ParseNumber(cursor, index, "an index")) {
            return false;
        }
        std::vector<CObjType> elements;
        while (cursor.Accept(',')) {
            elements.emplace_back();
            if (!ParseType(cursor, elements.back())) {
                return false;
            }
        }
        if (!cursor.Accept(')')) {
            return Error("expected ')' after the type's elements");
        }
        type = CObjType(code, index, std::move(elements));
        return true;
    }
    std::string name;
    if (!ToProgramText(token->text, name)) {
        return false;
    }
    if (const auto entry = m_structNames.find(name); entry != m_structNames.end()) {
        type = CObjType(typecode::kStruct, entry->second);
    } else if (const auto delegate = m_delegateNames.find(name); delegate != m_delegateNames.end()) {
        type = CObjType(typecode::kDelegate, delegate->second);
    } else if (const auto enumeration = m_enumNames.find(name); enumeration != m_enumNames.end()) {
        type = CObjType(typecode::kEnum, enumeration->second);
    } else {
        return Error("unknown type '" + token->text + "'");
    }
    return true;
}

bool Session::ParseDefault(TokenCursor& cursor, ryn3vm::VariableDesc& variable)
{
    const Token* token = cursor.Next();
    if (token == nullptr) {
        return Error("expected a default value after '='");
    }
    variable.hasDefault = true;
    switch (variable.type.GetCode()) {
        case typecode::kString:
            if (token->kind != TokenKind::String) {
                return Error("a string default is written in quotes");
            }
            return ToProgramText(token->text, variable.defaultString);
        case typecode::kFloat:
            if (const auto value = ParseFloat(token->text); value && token->kind == TokenKind::Word) {
                variable.defaultFloat = *value;
                return true;
            }
            return Error("bad float default '" + token->text + "'");
        case typecode::kBool:
            if (token->IsWord("true") || token->IsWord("false")) {
                variable.defaultInt = token->IsWord("true") ? 1 : 0;
                return true;
            }
            [[fallthrough]];
        case typecode::kInt:
        case typecode::kEnum:
            if (const auto value = ParseInt(token->text); value && token->kind == TokenKind::Word) {
                variable.defaultInt = *value;
                return true;
            }
            return Error("bad default '" + token->text + "'");
        default:
            return Error("this type takes no default value");
    }
}

bool Session::ParseVariable(TokenCursor& cursor, ryn3vm::VariableDesc& variable, bool nameRequired)
{
    if (!ParseType(cursor, variable.type)) {
        return false;
    }
    const Token* name = cursor.Peek();
    if (name != nullptr && name->kind == TokenKind::Word) {
        cursor.Next();
        if (!ToProgramText(name->text, variable.name)) {
            return false;
        }
        // An optional second name, in quotes.
        const Token* second = cursor.Peek();
        if (second != nullptr && second->kind == TokenKind::String) {
            cursor.Next();
            if (!ToProgramText(second->text, variable.secondName)) {
                return false;
            }
        }
    } else if (nameRequired) {
        return Error("expected a name after the type");
    }
    if (cursor.Accept('=')) {
        return ParseDefault(cursor, variable);
    }
    return true;
}

bool Session::ParseArguments(TokenCursor& cursor, ryn3vm::FunctionDesc& function)
{
    if (!cursor.Accept('(')) {
        return Error("expected '(' before the arguments");
    }
    if (cursor.Accept(')')) {
        return true;
    }
    do {
        ryn3vm::VariableDesc argument;
        if (!ParseVariable(cursor, argument, false)) {
            return false;
        }
        AddArgument(function, std::move(argument));
    } while (cursor.Accept(','));
    if (!cursor.Accept(')')) {
        return Error("expected ')' after the arguments");
    }
    return true;
}

bool Session::ParseSignature(TokenCursor& cursor, CObjType& returnType, std::string& name,
                             ryn3vm::FunctionDesc& function)
{
    return ParseType(cursor, returnType) && ParseName(cursor, name, "a name") &&
           ParseArguments(cursor, function);
}

bool Session::ParseSignature(TokenCursor& cursor, CObjType& returnType, ryn3vm::DescText& name,
                             ryn3vm::FunctionDesc& function)
{
    std::string text;
    if (!ParseSignature(cursor, returnType, text, function)) {
        return false;
    }
    name = text;
    return true;
}

int Session::InternString(const std::string& text)
{
    const auto [entry, added] = m_strings.try_emplace(text, static_cast<int>(m_writer.strings.size()));
    if (added) {
        m_writer.AddString(text);
    }
    return entry->second;
}

int Session::InternMessage(const std::string& text)
{
    const auto [entry, added] = m_messages.try_emplace(text, static_cast<int>(m_writer.messages.size()));
    if (added) {
        m_writer.AddMessage(text);
    }
    return entry->second;
}

int Session::FindOrAddLibrary(const std::string& name)
{
    const auto [entry, added] = m_libraryNames.try_emplace(name, static_cast<int>(m_writer.libraries.size()));
    if (added) {
        m_writer.AddLibrary(name);
    }
    return entry->second;
}

bool Session::BeginFunction(TokenCursor& cursor)
{
    ryn3vm::FunctionDesc function;
    if (!ParseSignature(cursor, function.returnType, function.name, function)) {
        return false;
    }
    for (;;) {
        if (cursor.AcceptWord("nested")) {
            function.nested = true;
        } else if (cursor.AcceptWord("check")) {
            std::int32_t value = 0;
            if (!ParseNumber(cursor, value, "a check value")) {
                return false;
            }
            function.checkValue = static_cast<std::uint32_t>(value);
        } else {
            break;
        }
    }
    if (!ExpectEnd(cursor)) {
        return false;
    }
    const int number = static_cast<int>(m_writer.functions.size());
    m_writer.Emit(ryn3vm::Opcode::FunctionStart, {number});
    function.address = m_writer.GetCodeSize();
    m_writer.AddFunction(std::move(function));
    m_block = Block::Function;
    m_blockLine = m_line;
    m_blockIndex = number;
    m_sawCode = true;
    return true;
}

bool Session::EndBlock()
{
    if (m_block == Block::None) {
        return Error(".end without a block");
    }
    if (m_block == Block::Function) {
        m_writer.Emit(ryn3vm::Opcode::FunctionEnd, {m_blockIndex});
    }
    m_block = Block::None;
    m_blockIndex = -1;
    return true;
}

bool Session::HandleDirective(const std::string& name, TokenCursor& cursor)
{
    if (name == ".end") {
        return ExpectEnd(cursor) && EndBlock();
    }
    if (name == ".local") {
        return m_block == Block::Function ? HandleLocal(cursor) : Error(".local outside a function");
    }
    if (name == ".member" || name == ".constructor" || name == ".destructor" || name == ".interface") {
        return m_block == Block::Struct ? HandleStructLine(name, cursor) : Error(name + " outside a struct");
    }
    if (name == ".case" || name == ".default") {
        return m_block == Block::Switch ? HandleSwitchLine(name, cursor) : Error(name + " outside a switch");
    }
    if (name == ".function" && m_block == Block::Library) {
        return HandleLibraryFunction(cursor);
    }
    if (m_block != Block::None) {
        return Error(name + " inside a block; close it with .end first");
    }
    return HandleTopLevel(name, cursor);
}

bool Session::HandleLocal(TokenCursor& cursor)
{
    ryn3vm::VariableDesc local;
    if (!ParseVariable(cursor, local, true) || !ExpectEnd(cursor)) {
        return false;
    }
    AddLocal(m_writer.functions[m_blockIndex], std::move(local));
    return true;
}

bool Session::HandleStructLine(const std::string& name, TokenCursor& cursor)
{
    ryn3vm::StructDesc& desc = m_writer.structs[m_blockIndex];
    if (name == ".member") {
        ryn3vm::VariableDesc member;
        if (!ParseVariable(cursor, member, true) || !ExpectEnd(cursor)) {
            return false;
        }
        desc.members.push_back(std::move(member));
        return true;
    }
    if (name == ".interface") {
        std::int32_t first = 0;
        std::int32_t second = 0;
        if (!ParseNumber(cursor, first, "a number") || !ParseNumber(cursor, second, "a number") ||
            !ExpectEnd(cursor)) {
            return false;
        }
        desc.interfacePairs.emplace_back(first, second);
        return true;
    }
    const Token* token = cursor.Next();
    if (token == nullptr || token->kind == TokenKind::Punct || !ExpectEnd(cursor)) {
        return Error("expected a function after " + name);
    }
    m_structFixups.push_back({m_blockIndex, name == ".constructor", *token, m_line});
    return true;
}

bool Session::HandleSwitchLine(const std::string& name, TokenCursor& cursor)
{
    Switch& table = m_writer.switches[m_blockIndex];
    std::int32_t value = 0;
    if (name == ".case") {
        const Token* token = cursor.Next();
        if (token == nullptr) {
            return Error("expected a case value");
        }
        if (table.caseType == ryn3vm::kStringSwitch) {
            std::string text;
            if (token->kind != TokenKind::String) {
                return Error("a string case is written in quotes");
            }
            if (!ToProgramText(token->text, text)) {
                return false;
            }
            value = InternString(text);
        } else if (const auto number = ParseInt(token->text); number && token->kind == TokenKind::Word) {
            value = *number;
        } else {
            return Error("bad case value '" + token->text + "'");
        }
    }
    const Token* label = cursor.Next();
    if (label == nullptr || label->kind != TokenKind::Word || !ExpectEnd(cursor)) {
        return Error("expected a label");
    }
    int caseIndex = -1;
    if (name == ".case") {
        caseIndex = static_cast<int>(table.cases.size());
        table.cases.push_back({value, 0});
    }
    m_switchFixups.push_back({m_blockIndex, caseIndex, label->text, m_line});
    return true;
}

bool Session::HandleLibraryFunction(TokenCursor& cursor)
{
    LibraryFunction function;
    ryn3vm::FunctionDesc arguments;
    if (!ParseSignature(cursor, function.returnType, function.name, arguments) || !ExpectEnd(cursor)) {
        return false;
    }
    for (const ryn3vm::VariableDesc& argument : arguments.variables) {
        if (argument.type.GetCode() != typecode::kVoid) {
            function.arguments.emplace_back(argument.name, argument.type);
        }
    }
    m_writer.AddLibraryFunction(m_blockIndex, std::move(function));
    return true;
}

bool Session::HandleTopLevel(const std::string& name, TokenCursor& cursor)
{
    if (name == ".function") {
        return BeginFunction(cursor);
    }
    if (name == ".gameversion" || name == ".version") {
        std::int32_t value = 0;
        if (!ParseNumber(cursor, value, "a version") || !ExpectEnd(cursor)) {
            return false;
        }
        (name == ".version" ? m_writer.formatVersion : m_writer.gameVersion) =
            static_cast<std::uint32_t>(value);
        return true;
    }
    if (name == ".const") {
        return HandleConstant(cursor);
    }
    if (name == ".main") {
        const Token* token = cursor.Next();
        if (token == nullptr || token->kind == TokenKind::Punct || !ExpectEnd(cursor)) {
            return Error("expected a function after .main");
        }
        m_main.emplace(*token, m_line);
        return true;
    }
    if (name == ".callbacks") {
        if (!ExpectEnd(cursor)) {
            return false;
        }
        m_writer.AddEngineCallbacks();
        m_sawCode = true;
        return true;
    }
    if (name == ".enum" || name == ".group") {
        std::string text;
        if (!ParseName(cursor, text, "a name") || !ExpectEnd(cursor)) {
            return false;
        }
        if (name == ".enum") {
            m_writer.AddEnum(text);
            return true;
        }
        if (m_groupNames.count(text) != 0) {
            return Error("group '" + ShownText(text) + "' is declared twice");
        }
        m_groupNames[text] = m_writer.AddGroup(text);
        return true;
    }
    if (name == ".string" || name == ".message") {
        const Token* token = cursor.Next();
        std::string text;
        if (token == nullptr || token->kind != TokenKind::String) {
            return Error(name + " takes a quoted text");
        }
        if (!ToProgramText(token->text, text) || !ExpectEnd(cursor)) {
            return false;
        }
        name == ".string" ? InternString(text) : InternMessage(text);
        return true;
    }
    if (name == ".global") {
        return HandleGlobal(cursor);
    }
    if (name == ".struct") {
        ryn3vm::StructDesc desc;
        if (!ParseName(cursor, desc.name, "a struct name") || !ExpectEnd(cursor)) {
            return false;
        }
        m_blockIndex = m_writer.AddStruct(std::move(desc));
        m_block = Block::Struct;
        m_blockLine = m_line;
        return true;
    }
    if (name == ".delegate") {
        ryn3vm::FunctionDesc delegate;
        if (!ParseSignature(cursor, delegate.returnType, delegate.name, delegate) || !ExpectEnd(cursor)) {
            return false;
        }
        m_writer.AddDelegate(std::move(delegate));
        return true;
    }
    if (name == ".library") {
        std::string library;
        if (!ParseName(cursor, library, "a library name") || !ExpectEnd(cursor)) {
            return false;
        }
        m_blockIndex = FindOrAddLibrary(library);
        m_block = Block::Library;
        m_blockLine = m_line;
        return true;
    }
    if (name == ".switch") {
        return BeginSwitch(cursor);
    }
    return Error("unknown directive '" + name + "'");
}

bool Session::HandleGlobal(TokenCursor& cursor)
{
    ryn3vm::GlobalDesc global;
    if (!ParseType(cursor, global.type) || !ParseName(cursor, global.name, "a name")) {
        return false;
    }
    global.secondName = global.name;
    if (const Token* second = cursor.Peek(); second != nullptr && second->kind == TokenKind::String) {
        cursor.Next();
        if (!ToProgramText(second->text, global.secondName)) {
            return false;
        }
    }
    if (cursor.AcceptWord("group")) {
        std::string group;
        if (!ParseName(cursor, group, "a group name")) {
            return false;
        }
        const auto [entry, added] = m_groupNames.try_emplace(group, static_cast<int>(m_writer.groups.size()));
        if (added) {
            m_writer.AddGroup(group);
        }
        global.group = entry->second;
    }
    if (!ExpectEnd(cursor)) {
        return false;
    }
    m_writer.AddGlobal(std::move(global));
    return true;
}

bool Session::BeginSwitch(TokenCursor& cursor)
{
    std::string switchName;
    if (!ParseName(cursor, switchName, "a switch name")) {
        return false;
    }
    Switch table;
    if (cursor.AcceptWord("string")) {
        table.caseType = ryn3vm::kStringSwitch;
    } else if (!cursor.AcceptWord("int")) {
        return Error("a switch is 'int' or 'string'");
    }
    if (!ExpectEnd(cursor)) {
        return false;
    }
    const int index = static_cast<int>(m_writer.switches.size());
    if (!m_switchNames.try_emplace(switchName, index).second) {
        return Error("switch '" + ShownText(switchName) + "' is defined twice");
    }
    m_writer.AddSwitch(std::move(table));
    m_blockIndex = index;
    m_block = Block::Switch;
    m_blockLine = m_line;
    return true;
}

bool Session::ParseOperand(TokenCursor& cursor, ryn3vm::OperandKind kind, std::int32_t& value,
                           std::optional<Token>& symbol)
{
    using ryn3vm::OperandKind;
    const Token* token = cursor.Peek();
    if (token == nullptr || token->kind == TokenKind::Punct) {
        return Error("expected an operand");
    }
    if (kind == OperandKind::TypeCode && token->kind == TokenKind::Word && !ParseInt(token->text)) {
        CObjType type;
        if (!ParseType(cursor, type)) {
            return false;
        }
        value = type.GetCode();
        return true;
    }
    cursor.Next();
    if (token->kind == TokenKind::String) {
        std::string text;
        switch (kind) {
            case OperandKind::String:
                if (!ToProgramText(token->text, text)) {
                    return false;
                }
                value = InternString(text);
                return true;
            case OperandKind::Message:
                if (!ToProgramText(token->text, text)) {
                    return false;
                }
                value = InternMessage(text);
                return true;
            case OperandKind::Function:
                symbol = *token;
                return true;
            default:
                return Error("this operand takes no quoted text");
        }
    }
    if (const auto number = ParseInt(token->text)) {
        value = *number;
        return true;
    }
    switch (kind) {
        case OperandKind::Value:
            if (const auto number = ParseFloat(token->text); number && LooksLikeFloat(token->text)) {
                value = FloatBits(*number);
                return true;
            }
            return Error("bad value '" + token->text + "'");
        case OperandKind::Address:
        case OperandKind::Function:
        case OperandKind::Switch:
        case OperandKind::Library:
        case OperandKind::LibraryFunction:
            symbol = *token;
            return true;
        case OperandKind::Struct:
        case OperandKind::Delegate: {
            std::string name;
            if (!ToProgramText(token->text, name)) {
                return false;
            }
            const auto& names = kind == OperandKind::Struct ? m_structNames : m_delegateNames;
            const auto entry = names.find(name);
            if (entry == names.end()) {
                return Error(std::string("unknown ") + (kind == OperandKind::Struct ? "struct" : "delegate") +
                             " '" + token->text + "'");
            }
            value = entry->second;
            return true;
        }
        default:
            return Error("expected a number, found '" + token->text + "'");
    }
}

bool Session::HandleConstant(TokenCursor& cursor)
{
    std::string type;
    std::string name;
    if (!ParseName(cursor, type, "a constant type") || !ParseName(cursor, name, "a constant name")) {
        return false;
    }
    if (!cursor.Accept('=')) {
        return Error(".const takes TYPE NAME = VALUE");
    }
    const Token* value = cursor.Next();
    if (value == nullptr || !ExpectEnd(cursor)) {
        return Error(".const takes TYPE NAME = VALUE");
    }
    if (type == "string") {
        std::string text;
        if (value->kind != TokenKind::String || !ToProgramText(value->text, text)) {
            return Error("a string constant takes a quoted text");
        }
        m_constants.stringConstants.emplace_back(name, text);
        return true;
    }
    if (value->kind != TokenKind::Word) {
        return Error("constant '" + ShownText(name) + "' takes a number");
    }
    if (type == "float") {
        const std::optional<float> number = ParseFloat(value->text);
        if (!number) {
            return Error("constant '" + ShownText(name) + "' takes a float");
        }
        m_constants.floatConstants.emplace_back(name, *number);
        return true;
    }
    std::optional<std::int32_t> number = ParseInt(value->text);
    if (type == "bool" && (value->text == "true" || value->text == "false")) {
        number = value->text == "true" ? 1 : 0;
    }
    if (!number || (type != "int" && type != "bool")) {
        return Error("constant '" + ShownText(name) + "' takes int, float, string or bool");
    }
    (type == "int" ? m_constants.intConstants : m_constants.boolConstants).emplace_back(name, *number);
    return true;
}

bool Session::HandleInstruction(const std::string& name, TokenCursor& cursor)
{
    const ryn3vm::OpcodeInfo* info = ryn3vm::FindOpcode(name);
    if (info == nullptr) {
        return Error("unknown instruction '" + name + "'");
    }
    if (m_block != Block::Function) {
        return Error("instruction '" + name + "' outside a function");
    }
    std::vector<std::int32_t> operands;
    std::vector<CodeFixup> fixups;
    std::int32_t libraryNumber = -1;
    std::optional<Token> libraryName;
    for (int i = 0; i < info->GetOperandCount(); ++i) {
        if (i > 0 && !cursor.Accept(',')) {
            return Error("'" + name + "' takes " + std::to_string(info->GetOperandCount()) +
                         " operands separated by commas");
        }
        const ryn3vm::OperandKind kind = info->GetOperandKind(i);
        std::int32_t value = 0;
        std::optional<Token> symbol;
        if (!ParseOperand(cursor, kind, value, symbol)) {
            return false;
        }
        if (kind == ryn3vm::OperandKind::Library) {
            libraryNumber = value;
            libraryName = symbol;
        }
        if (symbol) {
            // The opcode takes 2 bytes and each operand before this one 4.
            const std::uint32_t offset = m_writer.GetCodeSize() + 2 + 4 * i;
            fixups.push_back({offset, kind, *symbol, libraryNumber, libraryName, m_line});
        }
        operands.push_back(value);
    }
    if (!cursor.AtEnd()) {
        return Error("'" + name + "' takes " + std::to_string(info->GetOperandCount()) + " operand" +
                     (info->GetOperandCount() == 1 ? "" : "s"));
    }
    const LineOrigin& origin = m_origins[static_cast<std::size_t>(m_line) - 1];
    std::int32_t& lineAddress = m_lineAddresses[static_cast<std::size_t>(origin.mainLine) - 1];
    if (lineAddress == -1) {
        lineAddress = static_cast<std::int32_t>(m_writer.GetCodeSize());
    }
    // An included file's own line too, so that its code is found in it.
    if (origin.file > 0 && origin.file <= m_included.size()) {
        std::vector<std::int32_t>& lines = m_included[origin.file - 1].lines;
        if (origin.line >= 1 && static_cast<std::size_t>(origin.line) <= lines.size() &&
            lines[static_cast<std::size_t>(origin.line) - 1] == -1) {
            lines[static_cast<std::size_t>(origin.line) - 1] =
                static_cast<std::int32_t>(m_writer.GetCodeSize());
        }
    }
    m_writer.Emit(static_cast<ryn3vm::Opcode>(info->number), operands);
    m_codeFixups.insert(m_codeFixups.end(), fixups.begin(), fixups.end());
    return true;
}

bool Session::ResolveLabel(const std::string& label, int line, std::int32_t& address)
{
    const auto entry = m_labels.find(label);
    if (entry == m_labels.end()) {
        return Error("undefined label '" + label + "'", line);
    }
    address = static_cast<std::int32_t>(entry->second);
    return true;
}

bool Session::ResolveFunction(const Token& token, int line, std::int32_t& number)
{
    if (const auto value = ParseInt(token.text); value && token.kind == TokenKind::Word) {
        number = *value;
        return true;
    }
    const auto& functions = m_writer.functions;
    if (token.kind == TokenKind::String) {
        // A signature: the name, then the argument types as the assembler writes them.
        const std::size_t open = token.text.find('(');
        std::vector<Token> tokens;
        std::string error;
        if (open == std::string::npos || !Tokenize(token.text.substr(open), tokens, error)) {
            return Error("bad signature \"" + token.text + "\"", line);
        }
        std::string name;
        if (!ToProgramText(token.text.substr(0, open), name)) {
            return false;
        }
        const int savedLine = m_line;
        m_line = line;
        ryn3vm::FunctionDesc wanted;
        TokenCursor cursor(tokens);
        const bool parsed = ParseArguments(cursor, wanted) && ExpectEnd(cursor);
        m_line = savedLine;
        if (!parsed) {
            return false;
        }
        for (const ryn3vm::FunctionDesc& function : functions) {
            if (function.name != name || function.argumentSlotCount != wanted.argumentSlotCount) {
                continue;
            }
            bool same = true;
            for (std::uint32_t slot = 0; slot < wanted.argumentSlotCount && same; ++slot) {
                same = function.variables[slot].type == wanted.variables[slot].type;
            }
            if (same) {
                number = function.number;
                return true;
            }
        }
        return Error("no function \"" + token.text + "\"", line);
    }
    std::string name;
    if (!ToProgramText(token.text, name)) {
        return false;
    }
    number = -1;
    for (const ryn3vm::FunctionDesc& function : functions) {
        if (function.name != name) {
            continue;
        }
        if (number != -1) {
            return Error("function name '" + token.text + "' is shared; write its signature in quotes", line);
        }
        number = function.number;
    }
    if (number == -1) {
        return Error("unknown function '" + token.text + "'", line);
    }
    return true;
}

bool Session::ResolveCodeFixup(const CodeFixup& fixup)
{
    using ryn3vm::OperandKind;
    std::int32_t value = 0;
    switch (fixup.kind) {
        case OperandKind::Address:
            if (!ResolveLabel(fixup.token.text, fixup.line, value)) {
                return false;
            }
            break;
        case OperandKind::Function:
            if (!ResolveFunction(fixup.token, fixup.line, value)) {
                return false;
            }
            break;
        case OperandKind::Switch: {
            std::string name;
            if (!ToProgramText(fixup.token.text, name)) {
                return false;
            }
            const auto entry = m_switchNames.find(name);
            if (entry == m_switchNames.end()) {
                return Error("unknown switch '" + fixup.token.text + "'", fixup.line);
            }
            value = entry->second;
            break;
        }
        case OperandKind::Library:
        case OperandKind::LibraryFunction: {
            std::int32_t library = fixup.library;
            const Token* libraryName = fixup.kind == OperandKind::Library
                                           ? &fixup.token
                                           : (fixup.libraryName ? &*fixup.libraryName : nullptr);
            if (libraryName != nullptr) {
                std::string name;
                if (!ToProgramText(libraryName->text, name)) {
                    return false;
                }
                const auto entry = m_libraryNames.find(name);
                if (entry == m_libraryNames.end()) {
                    return Error("unknown library '" + libraryName->text + "'", fixup.line);
                }
                library = entry->second;
            }
            if (fixup.kind == OperandKind::Library) {
                value = library;
                break;
            }
            if (library < 0 || library >= static_cast<std::int32_t>(m_writer.libraries.size())) {
                return Error("library function '" + fixup.token.text + "' of an unknown library", fixup.line);
            }
            std::string name;
            if (!ToProgramText(fixup.token.text, name)) {
                return false;
            }
            const auto& functions = m_writer.libraries[library].functions;
            value = -1;
            for (std::size_t i = 0; i < functions.size(); ++i) {
                if (functions[i].name == name) {
                    value = static_cast<std::int32_t>(i);
                    break;
                }
            }
            if (value == -1) {
                return Error("library '" + ShownText(m_writer.libraries[library].name) +
                                 "' has no function '" + fixup.token.text + "'",
                             fixup.line);
            }
            break;
        }
        default:
            return Error("operand cannot be resolved", fixup.line);
    }
    m_writer.PatchInt(fixup.offset, value);
    return true;
}

bool Session::Finish()
{
    if (m_sawCode) {
        m_writer.Emit(ryn3vm::Opcode::FileEnd);
    }
    bool ok = true;
    for (const CodeFixup& fixup : m_codeFixups) {
        ok = ResolveCodeFixup(fixup) && ok;
    }
    for (const SwitchFixup& fixup : m_switchFixups) {
        std::int32_t address = 0;
        if (!ResolveLabel(fixup.label, fixup.line, address)) {
            ok = false;
            continue;
        }
        Switch& table = m_writer.switches[fixup.table];
        (fixup.caseIndex < 0 ? table.defaultAddress : table.cases[fixup.caseIndex].address) = address;
    }
    for (const StructFixup& fixup : m_structFixups) {
        std::int32_t number = 0;
        if (!ResolveFunction(fixup.token, fixup.line, number)) {
            ok = false;
            continue;
        }
        ryn3vm::StructDesc& desc = m_writer.structs[fixup.index];
        (fixup.constructor ? desc.constructor : desc.destructor) = number;
    }
    if (m_main) {
        ok = ResolveFunction(m_main->first, m_main->second, m_writer.mainFunction) && ok;
    } else {
        // Without .main, a function named "main" is the main function when it is the only one.
        int found = -1;
        for (const ryn3vm::FunctionDesc& function : m_writer.functions) {
            if (function.name == "main") {
                found = found == -1 ? function.number : -2;
            }
        }
        m_writer.mainFunction = found >= 0 ? found : -1;
    }
    return ok;
}

}  // namespace

bool CAssembler::Assemble(const std::string& source, const std::string& fileName, CProgramWriter& writer)
{
    m_errors.clear();
    m_lineAddresses.clear();
    m_included.clear();
    m_constants = DebugInfo();
    Session session(fileName, writer, m_errors, m_lineAddresses, m_included, m_constants);
    return session.Run(source);
}

}  // namespace qcfasm
