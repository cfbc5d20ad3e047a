/*
 * Turns assembler text into a program by filling a program writer in one pass over the lines and
 * patching the forward references at the end. ReadLines first flattens the source and its included
 * files into one list of token lines, with origins_ kept parallel to it so that a line of the list
 * can be traced to its file. Run then hands each non-empty line to HandleLine, which passes it to
 * a directive or instruction handler according to its first word and the open block. The handlers
 * share block_, blockIndex_ and line_, and leave symbols that may be defined later in fixup lists.
 * Finish resolves those lists once every label, function, switch and library is known.
 */
#include "qcfasm/assembler.h"

#include <cstring>

#include "base/file.h"
#include "base/sjis.h"
#include "platform/host_fs.h"
#include "qcfasm/assembler_session.h"

namespace qcfasm {

namespace assembly {

namespace {

// Program text (Shift_JIS) as the UTF-8 of error messages.
std::string ShownText(const std::string& text)
{
    // Used where a message quotes a name that has already been converted; text still held as a
    // token is UTF-8 and goes into messages directly.
    std::string utf8;
    common::SJISToUTF8(utf8, text);
    return utf8;
}

// The bit pattern of a float, for the 4-byte integer operands: 1.0f becomes 0x3F800000, which is
// 1065353216. A cast would convert the value to 1 instead.
std::int32_t FloatBits(float value)
{
    std::int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// Converts through a plain string first, so text keeps its old value when the conversion fails.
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
    // The length comparison catches a NUL inside the converted text: the strlen count stops there
    // and comes out shorter than size().
    if (!common::UTF8ToSJIS(text, utf8) || text.size() != std::strlen(text.c_str())) {
        return Error("'" + utf8 + "' has no Shift_JIS form");
    }
    return true;
}

namespace {

// Included files nest at most this deep, which also ends a file including itself.
constexpr int kMaxIncludeDepth = 16;

// The path of an included file: as written when absolute, else beside the file
// that includes it.
std::string IncludedPath(const std::string& includer, const std::string& name)
{
    // Relative names are resolved against the including file, not the working directory:
    // "scripts/a.txt" including "b.txt" gives "scripts/b.txt". An includer without a slash leaves
    // the name as it is.
    if (!name.empty() && name.front() == '/') {
        return name;
    }
    const std::size_t slash = includer.find_last_of('/');
    return slash == std::string::npos ? name : includer.substr(0, slash + 1) + name;
}

}  // namespace

// Appends one entry to lines and one to origins_ for every source line, also for empty, faulty and
// .include lines. The two must stay equally long, because Run uses an index into lines as an index
// into origins_. A bad line does not stop the reading, so one run reports all of them.
bool Session::ReadLines(const std::string& source, std::size_t file, int depth,
                        std::vector<std::vector<Token>>& lines)
{
    std::size_t start = 0;
    bool ok = true;
    int lineNumber = 0;
    // The comparison is <= so that the text after the last newline counts as a line even when
    // empty: "a\n" gives two lines and an empty source gives one.
    while (start <= source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string::npos) {
            end = source.size();
        }
        ++lineNumber;
        if (depth == 0) {
            mainLineCount_ = lineNumber;
        }
        std::vector<Token> tokens;
        std::string error;
        // Code from an included file is charged to the main file's .include line. At the start of
        // such a file the last origin is that .include line, and after a nested include it is a
        // line carrying the same mainLine, so copying from the back works at each depth.
        const int mainLine = depth == 0 ? lineNumber : origins_.back().mainLine;
        origins_.push_back({file, lineNumber, mainLine});
        // A 1-based position in the flattened list, the same numbering as line_ in Run. It differs
        // from lineNumber as soon as a file has been included.
        const int line = static_cast<int>(origins_.size());
        if (!Tokenize(source.substr(start, end - start), tokens, error)) {
            Error(error, line);
            ok = false;
            lines.emplace_back();
        } else if (!tokens.empty() && tokens[0].kind == TokenKind::Word && tokens[0].text == ".include") {
            // The .include line keeps an empty entry of its own, and the lines of the included
            // file follow it. Without the entry, later lines would be matched with the wrong
            // origins.
            lines.emplace_back();
            // ReadInclude stands before ok in the expression so that it runs even after an earlier
            // error.
            ok = ReadInclude(tokens, file, line, depth, lines) && ok;
        } else {
            lines.push_back(std::move(tokens));
        }
        start = end + 1;
    }
    // File 0 is the main file, whose addresses are kept in lineAddresses_; file n has its table in
    // included_[n - 1]. Each line starts at -1, meaning that no instruction was assembled from it.
    if (file > 0 && file <= included_.size()) {
        included_[file - 1].lines.assign(static_cast<std::size_t>(lineNumber), -1);
    }
    return ok;
}

bool Session::ReadInclude(const std::vector<Token>& tokens, std::size_t file, int line, int depth,
                          std::vector<std::vector<Token>>& lines)
{
    if (tokens.size() != 2 || tokens[1].kind != TokenKind::String) {
        return Error(".include takes one file name in quotes", line);
    }
    // The main file has depth 0, so a file at depth 15 may still include one at depth 16, and an
    // .include in that one is refused.
    if (depth >= kMaxIncludeDepth) {
        return Error(".include nests deeper than " + std::to_string(kMaxIncludeDepth) + " files", line);
    }
    const std::string path = IncludedPath(files_[file], tokens[1].text);
    std::string enginePath;
    std::vector<char> text;
    if (!platform::ToEnginePath(path, enginePath) || !filesystem::ReadFileToVector(enginePath, text)) {
        return Error("cannot read the included file '" + path + "'", line);
    }
    // files_ and included_ grow together and only after a successful read, which keeps file number
    // n at included_[n - 1].
    files_.push_back(path);
    included_.push_back({path, std::string(text.begin(), text.end()), {}});
    // The recursion gets a string of its own. A reference to the text stored in included_ would
    // dangle once a nested include makes that vector reallocate.
    return ReadLines(std::string(text.begin(), text.end()), files_.size() - 1, depth + 1, lines);
}

// Reads all the lines, handles them in order, then resolves what was left open. Reading errors end
// the run at once, while errors in single lines are gathered so that the later lines and the
// fixups are still checked.
bool Session::Run(const std::string& source)
{
    std::vector<std::vector<Token>> lines;
    files_.assign(1, fileName_);
    if (!ReadLines(source, 0, 0, lines)) {
        return false;
    }
    lineAddresses_.assign(static_cast<std::size_t>(mainLineCount_), -1);
    // Must come before the lines are handled: ParseOperand looks struct and delegate names up at
    // once and has no fixup for them, so a name declared further down has to be known already.
    CollectTypeNames(lines);
    // Library 0 is taken by "system" without being declared. A later .library block of that name
    // finds this entry and adds its functions to it.
    writer_.AddLibrary("system");
    libraryNames_["system"] = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        line_ = static_cast<int>(i) + 1;
        if (!lines[i].empty()) {
            // The result is ignored on purpose here: a failed line has put its message into
            // errors_, which decides the outcome at the end.
            HandleLine(lines[i]);
        }
    }
    line_ = static_cast<int>(lines.size());
    if (block_ != Block::None) {
        // blockLine_ counts in the flattened list, so the origin is needed to name the line as it
        // stands in its file. The file name is added only when the block began in an included
        // file.
        const LineOrigin& begun = origins_[static_cast<std::size_t>(blockLine_) - 1];
        Error("missing .end for the block begun on line " + std::to_string(begun.line) +
              (begun.file == 0 ? std::string() : " of " + files_[begun.file]));
    }
    // Finish comes first in the expression so that unresolved names are reported even when earlier
    // lines had errors.
    return Finish() && errors_.empty();
}

// Handles one line, which must have at least one token, since the first is used without a null
// check. Run skips the empty lines for this reason.
bool Session::HandleLine(const std::vector<Token>& tokens)
{
    TokenCursor cursor(tokens);
    const Token* first = cursor.Next();
    if (first->kind != TokenKind::Word) {
        return Error("a line starts with a directive, a label or an instruction");
    }
    // "name:" defines a label; "a::b" inside a name is not one.
    const std::string& word = first->text;
    // "loop:" is a label; "A::" is not, because of the colon before the last one, and a lone ":"
    // is too short.
    if (word.size() > 1 && word.back() == ':' && word[word.size() - 2] != ':') {
        if (block_ != Block::Function) {
            return Error("label outside a function");
        }
        std::string label = word.substr(0, word.size() - 1);
        // A label stands for the code offset at which the next instruction will be emitted. The
        // table serves the whole program and is not emptied between functions, so two functions
        // cannot both define "loop".
        if (!labels_.try_emplace(label, writer_.GetCodeSize()).second) {
            return Error("label '" + label + "' is defined twice");
        }
        if (cursor.AtEnd()) {
            return true;
        }
        const Token* next = cursor.Next();
        if (next->kind != TokenKind::Word) {
            return Error("an instruction must follow the label");
        }
        // Only an instruction may share a line with a label; a directive there is looked up as an
        // instruction name and not as a directive.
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

// Takes one unquoted word and converts it to Shift_JIS, the encoding in which the name tables are
// keyed. The text in what completes the message "expected ...".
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
    // A quoted "5" is not a number: only a word is parsed, and a string or punctuation token ends
    // in the error below.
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

// Gives the number of a text in the string table, adding it on first use. The number is the
// table's size before the addition, so the writer must append and nothing else may add strings
// behind this map's back. Repeating a text returns its first number.
int Session::InternString(const std::string& text)
{
    const auto [entry, added] = strings_.try_emplace(text, static_cast<int>(writer_.strings.size()));
    if (added) {
        writer_.AddString(text);
    }
    return entry->second;
}

// Works as InternString does, but messages have their own table and numbering, so the same text
// can have a different number in each.
int Session::InternMessage(const std::string& text)
{
    const auto [entry, added] = messages_.try_emplace(text, static_cast<int>(writer_.messages.size()));
    if (added) {
        writer_.AddMessage(text);
    }
    return entry->second;
}

// Lets a library be opened more than once: a second .library block with the same name continues
// the first one's function list.
int Session::FindOrAddLibrary(const std::string& name)
{
    const auto [entry, added] = libraryNames_.try_emplace(name, static_cast<int>(writer_.libraries.size()));
    if (added) {
        writer_.AddLibrary(name);
    }
    return entry->second;
}

// Reads the signature and its options, then emits the start marker and opens the function block.
// Nothing is written until the whole line has parsed, so a bad line leaves neither code nor a
// function entry behind.
bool Session::BeginFunction(TokenCursor& cursor)
{
    ryn3vm::FunctionDesc function;
    if (!ParseSignature(cursor, function.returnType, function.name, function)) {
        return false;
    }
    // The options may come in either order, and the loop stops at the first word that is neither.
    // A negative check value is kept as its unsigned bit pattern: -1 becomes 4294967295.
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
    const int number = static_cast<int>(writer_.functions.size());
    // The order matters: the function's address is taken after the marker has been emitted, so it
    // points to the first instruction of the body and not to FunctionStart. The number is fixed
    // before AddFunction makes the list longer.
    writer_.Emit(ryn3vm::Opcode::FunctionStart, {number});
    function.address = writer_.GetCodeSize();
    writer_.AddFunction(std::move(function));
    block_ = Block::Function;
    blockLine_ = line_;
    blockIndex_ = number;
    sawCode_ = true;
    return true;
}

// A function is the one kind of block that writes something on closing: its FunctionEnd carries
// the same number as its FunctionStart. The other blocks have entered their data line by line.
bool Session::EndBlock()
{
    if (block_ == Block::None) {
        return Error(".end without a block");
    }
    if (block_ == Block::Function) {
        writer_.Emit(ryn3vm::Opcode::FunctionEnd, {blockIndex_});
    }
    block_ = Block::None;
    blockIndex_ = -1;
    return true;
}

// Chooses a handler by the directive and the open block. The directives that belong inside a block
// are tested first, so what remains is top level and is refused while a block is open.
bool Session::HandleDirective(const std::string& name, TokenCursor& cursor)
{
    if (name == ".end") {
        return ExpectEnd(cursor) && EndBlock();
    }
    if (name == ".local") {
        return block_ == Block::Function ? HandleLocal(cursor) : Error(".local outside a function");
    }
    if (name == ".member" || name == ".constructor" || name == ".destructor" || name == ".interface") {
        return block_ == Block::Struct ? HandleStructLine(name, cursor) : Error(name + " outside a struct");
    }
    if (name == ".case" || name == ".default") {
        return block_ == Block::Switch ? HandleSwitchLine(name, cursor) : Error(name + " outside a switch");
    }
    // The same word has two meanings: inside a library block it declares a library function,
    // elsewhere it begins a function with code. This test must stand before the general refusal
    // below.
    if (name == ".function" && block_ == Block::Library) {
        return HandleLibraryFunction(cursor);
    }
    if (block_ != Block::None) {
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
    AddLocal(writer_.functions[blockIndex_], std::move(local));
    return true;
}

// Handles the lines of a struct block, where blockIndex_ is the struct's number. Members and
// interface pairs are stored at once, in source order.
bool Session::HandleStructLine(const std::string& name, TokenCursor& cursor)
{
    ryn3vm::StructDesc& desc = writer_.structs[blockIndex_];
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
    // The function may be defined further down, so the token is kept with its line and Finish
    // looks it up. The flag tells a constructor from a destructor.
    structFixups_.push_back({blockIndex_, name == ".constructor", *token, line_});
    return true;
}

// Adds a case or the default target to the open switch. Labels are resolved in Finish, since a
// table may stand before the function that its labels are in.
bool Session::HandleSwitchLine(const std::string& name, TokenCursor& cursor)
{
    Switch& table = writer_.switches[blockIndex_];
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
            // A string case holds the text's number in the string table, not the text itself.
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
    // A case index of -1 marks the default target. For ".case 5 five" as the first case, the table
    // gets {5, 0} and the fixup gets index 0; Finish then replaces the 0 with the address of
    // "five".
    int caseIndex = -1;
    if (name == ".case") {
        caseIndex = static_cast<int>(table.cases.size());
        table.cases.push_back({value, 0});
    }
    switchFixups_.push_back({blockIndex_, caseIndex, label->text, line_});
    return true;
}

bool Session::HandleLibraryFunction(TokenCursor& cursor)
{
    LibraryFunction function;
    // ParseSignature fills a function description, so a temporary one receives the arguments
    // before they are copied to the shorter library form.
    ryn3vm::FunctionDesc arguments;
    if (!ParseSignature(cursor, function.returnType, function.name, arguments) || !ExpectEnd(cursor)) {
        return false;
    }
    for (const ryn3vm::VariableDesc& argument : arguments.variables) {
        // Slots of type void are left out, so the library function's argument list can be shorter
        // than the list of parsed slots.
        if (argument.type.GetCode() != typecode::kVoid) {
            function.arguments.emplace_back(argument.name, argument.type);
        }
    }
    writer_.AddLibraryFunction(blockIndex_, std::move(function));
    return true;
}

// Handles the directives that stand outside blocks. Those that open a block set block_,
// blockIndex_ and blockLine_ together; the handlers of the inner lines rely on the index and the
// message about a missing .end on the line.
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
        (name == ".version" ? writer_.formatVersion : writer_.gameVersion) =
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
        // The function is looked up in Finish, so .main may stand before it. A second .main
        // replaces the first.
        main_.emplace(*token, line_);
        return true;
    }
    if (name == ".callbacks") {
        if (!ExpectEnd(cursor)) {
            return false;
        }
        writer_.AddEngineCallbacks();
        // Makes Finish emit the closing FileEnd even for a program that has no .function.
        sawCode_ = true;
        return true;
    }
    if (name == ".enum" || name == ".group") {
        std::string text;
        if (!ParseName(cursor, text, "a name") || !ExpectEnd(cursor)) {
            return false;
        }
        if (name == ".enum") {
            writer_.AddEnum(text);
            return true;
        }
        // A group that a .global line has already created counts as declared too, so a .group line
        // must come before the first global that uses its name.
        if (groupNames_.count(text) != 0) {
            return Error("group '" + ShownText(text) + "' is declared twice");
        }
        groupNames_[text] = writer_.AddGroup(text);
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
        // A text given earlier is not entered again, so the numbers follow the first appearances
        // and not the count of these lines.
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
        blockIndex_ = writer_.AddStruct(std::move(desc));
        block_ = Block::Struct;
        blockLine_ = line_;
        return true;
    }
    if (name == ".delegate") {
        ryn3vm::FunctionDesc delegate;
        if (!ParseSignature(cursor, delegate.returnType, delegate.name, delegate) || !ExpectEnd(cursor)) {
            return false;
        }
        writer_.AddDelegate(std::move(delegate));
        return true;
    }
    if (name == ".library") {
        std::string library;
        if (!ParseName(cursor, library, "a library name") || !ExpectEnd(cursor)) {
            return false;
        }
        blockIndex_ = FindOrAddLibrary(library);
        block_ = Block::Library;
        blockLine_ = line_;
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
    // The second name equals the first unless a quoted text follows, so "int score" gives "score"
    // twice.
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
        // Unlike .group, naming a group here is no error when it exists already: the first global
        // creates it and the later ones share its number.
        const auto [entry, added] = groupNames_.try_emplace(group, static_cast<int>(writer_.groups.size()));
        if (added) {
            writer_.AddGroup(group);
        }
        global.group = entry->second;
    }
    if (!ExpectEnd(cursor)) {
        return false;
    }
    writer_.AddGlobal(std::move(global));
    return true;
}

// Opens a switch table. Its name serves only to find the number from an instruction's operand, so
// it is kept in switchNames_ and not in the table.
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
    // The number is the table's position once it is added, so it has to be taken before AddSwitch.
    const int index = static_cast<int>(writer_.switches.size());
    if (!switchNames_.try_emplace(switchName, index).second) {
        return Error("switch '" + ShownText(switchName) + "' is defined twice");
    }
    writer_.AddSwitch(std::move(table));
    blockIndex_ = index;
    block_ = Block::Switch;
    blockLine_ = line_;
    return true;
}

// Reads one operand and yields either a final value or a symbol. With a symbol set, value stays as
// the caller gave it and serves as a placeholder until Finish patches the code.
bool Session::ParseOperand(TokenCursor& cursor, ryn3vm::OperandKind kind, std::int32_t& value,
                           std::optional<Token>& symbol)
{
    using ryn3vm::OperandKind;
    const Token* token = cursor.Peek();
    if (token == nullptr || token->kind == TokenKind::Punct) {
        return Error("expected an operand");
    }
    // The token has only been peeked at, because ParseType reads the type from the cursor itself.
    // A plain number skips this branch and is taken as the type code below.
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
                // A quoted text for a function is a signature such as "f(int, bool)", which picks
                // one of several functions with the same name.
                symbol = *token;
                return true;
            default:
                return Error("this operand takes no quoted text");
        }
    }
    // Numbers are accepted for each operand kind and come before the symbol lookup. They also come
    // before floats: "1" gives the integer 1, while "1.0" fails here and becomes float bits.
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
            // These names may be defined later in the source, so they go back to HandleInstruction
            // as symbols for a fixup.
            symbol = *token;
            return true;
        case OperandKind::Struct:
        case OperandKind::Delegate: {
            std::string name;
            if (!ToProgramText(token->text, name)) {
                return false;
            }
            const auto& names = kind == OperandKind::Struct ? structNames_ : delegateNames_;
            const auto entry = names.find(name);
            if (entry == names.end()) {
                return Error(std::string("unknown ") + (kind == OperandKind::Struct ? "struct" : "delegate") +
                             " '" + token->text + "'");
            }
            // Known at once, because the type names were collected before the first line was
            // handled.
            value = entry->second;
            return true;
        }
        default:
            return Error("expected a number, found '" + token->text + "'");
    }
}

// Reads "TYPE NAME = VALUE" into the debug information. No code is emitted for it, and each type
// has its own list in source order.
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
        constants_.stringConstants.emplace_back(name, text);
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
        constants_.floatConstants.emplace_back(name, *number);
        return true;
    }
    std::optional<std::int32_t> number = ParseInt(value->text);
    // The words true and false count only for bool, which takes integers as well. For an unknown
    // type, number may be set, but the test below still refuses it.
    if (type == "bool" && (value->text == "true" || value->text == "false")) {
        number = value->text == "true" ? 1 : 0;
    }
    if (!number || (type != "int" && type != "bool")) {
        return Error("constant '" + ShownText(name) + "' takes int, float, string or bool");
    }
    (type == "int" ? constants_.intConstants : constants_.boolConstants).emplace_back(name, *number);
    return true;
}

// Parses all the operands before emitting anything, so a faulty instruction leaves no code, no
// line address and no fixups.
bool Session::HandleInstruction(const std::string& name, TokenCursor& cursor)
{
    const ryn3vm::OpcodeInfo* info = ryn3vm::FindOpcode(name);
    if (info == nullptr) {
        return Error("unknown instruction '" + name + "'");
    }
    if (block_ != Block::Function) {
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
        // Remembered for a LibraryFunction operand later in the same instruction, whose name can
        // be looked up only within its library. When the library is given by name, the number is
        // just the placeholder 0 and the name decides.
        if (kind == ryn3vm::OperandKind::Library) {
            libraryNumber = value;
            libraryName = symbol;
        }
        if (symbol) {
            // The opcode takes 2 bytes and each operand before this one 4.
            const std::uint32_t offset = writer_.GetCodeSize() + 2 + 4 * i;
            // With 100 bytes of code so far, the second operand (i = 1) lies at 100 + 2 + 4 = 106.
            // This holds because nothing is emitted until the loop is done.
            fixups.push_back({offset, kind, *symbol, libraryNumber, libraryName, line_});
        }
        operands.push_back(value);
    }
    if (!cursor.AtEnd()) {
        return Error("'" + name + "' takes " + std::to_string(info->GetOperandCount()) + " operand" +
                     (info->GetOperandCount() == 1 ? "" : "s"));
    }
    const LineOrigin& origin = origins_[static_cast<std::size_t>(line_) - 1];
    std::int32_t& lineAddress = lineAddresses_[static_cast<std::size_t>(origin.mainLine) - 1];
    if (lineAddress == -1) {
        lineAddress = static_cast<std::int32_t>(writer_.GetCodeSize());
    }
    // An included file's own line too, so that its code is found in it.
    if (origin.file > 0 && origin.file <= included_.size()) {
        std::vector<std::int32_t>& lines = included_[origin.file - 1].lines;
        if (origin.line >= 1 && static_cast<std::size_t>(origin.line) <= lines.size() &&
            lines[static_cast<std::size_t>(origin.line) - 1] == -1) {
            lines[static_cast<std::size_t>(origin.line) - 1] =
                static_cast<std::int32_t>(writer_.GetCodeSize());
        }
    }
    // The addresses above must be taken before this call, as it moves the code size past the
    // instruction.
    writer_.Emit(static_cast<ryn3vm::Opcode>(info->number), operands);
    codeFixups_.insert(codeFixups_.end(), fixups.begin(), fixups.end());
    return true;
}

// Labels are known in full only after the last line, so this is called from Finish and takes the
// line of the use for its message.
bool Session::ResolveLabel(const std::string& label, int line, std::int32_t& address)
{
    const auto entry = labels_.find(label);
    if (entry == labels_.end()) {
        return Error("undefined label '" + label + "'", line);
    }
    address = static_cast<std::int32_t>(entry->second);
    return true;
}

// Finds a function by number, by quoted signature or by bare name. A number is taken as it stands,
// without a check against the function list.
bool Session::ResolveFunction(const Token& token, int line, std::int32_t& number)
{
    if (const auto value = ParseInt(token.text); value && token.kind == TokenKind::Word) {
        number = *value;
        return true;
    }
    const auto& functions = writer_.functions;
    // For "f(int, bool)" the part before the first parenthesis is the name, and "(int, bool)" is
    // tokenized and parsed like the arguments of a declaration.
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
        // The parsers report errors at line_, which by now is the end of the source. It is set to
        // the line of the use while they run and put back on success and failure alike.
        const int savedLine = line_;
        line_ = line;
        ryn3vm::FunctionDesc wanted;
        TokenCursor cursor(tokens);
        const bool parsed = ParseArguments(cursor, wanted) && ExpectEnd(cursor);
        line_ = savedLine;
        if (!parsed) {
            return false;
        }
        for (const ryn3vm::FunctionDesc& function : functions) {
            // The slot counts are compared first, which also keeps the loop below inside both
            // variable lists. Arguments fill the first slots, so locals play no part, and neither
            // does the return type.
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
        // A bare name must fit exactly one function. The search goes on after a match to find a
        // second one, instead of choosing the first silently.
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

// Works out the final value of one symbolic operand and writes it over the placeholder. The code
// is patched only on success.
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
            const auto entry = switchNames_.find(name);
            if (entry == switchNames_.end()) {
                return Error("unknown switch '" + fixup.token.text + "'", fixup.line);
            }
            value = entry->second;
            break;
        }
        case OperandKind::Library:
        case OperandKind::LibraryFunction: {
            // Both kinds share the library lookup. A Library operand is itself the name, while a
            // LibraryFunction uses the name or number remembered from the operand before it; a
            // name takes precedence over the number.
            std::int32_t library = fixup.library;
            const Token* libraryName = fixup.kind == OperandKind::Library
                                           ? &fixup.token
                                           : (fixup.libraryName ? &*fixup.libraryName : nullptr);
            if (libraryName != nullptr) {
                std::string name;
                if (!ToProgramText(libraryName->text, name)) {
                    return false;
                }
                const auto entry = libraryNames_.find(name);
                if (entry == libraryNames_.end()) {
                    return Error("unknown library '" + libraryName->text + "'", fixup.line);
                }
                library = entry->second;
            }
            if (fixup.kind == OperandKind::Library) {
                value = library;
                break;
            }
            // The library may have been given as a plain number, which nothing has checked so far,
            // and -1 means that no library operand came before this one.
            if (library < 0 || library >= static_cast<std::int32_t>(writer_.libraries.size())) {
                return Error("library function '" + fixup.token.text + "' of an unknown library", fixup.line);
            }
            std::string name;
            if (!ToProgramText(fixup.token.text, name)) {
                return false;
            }
            const auto& functions = writer_.libraries[library].functions;
            // The value is the function's position within its own library, so the same number
            // means different functions in different libraries.
            value = -1;
            for (std::size_t i = 0; i < functions.size(); ++i) {
                if (functions[i].name == name) {
                    value = static_cast<std::int32_t>(i);
                    break;
                }
            }
            if (value == -1) {
                return Error("library '" + ShownText(writer_.libraries[library].name) +
                                 "' has no function '" + fixup.token.text + "'",
                             fixup.line);
            }
            break;
        }
        default:
            return Error("operand cannot be resolved", fixup.line);
    }
    writer_.PatchInt(fixup.offset, value);
    return true;
}

// Closes the code and resolves the fixups, which must wait until all lines are handled because a
// use may precede its definition. One failure does not stop the others, so all unresolved names
// are reported together.
bool Session::Finish()
{
    if (sawCode_) {
        writer_.Emit(ryn3vm::Opcode::FileEnd);
    }
    bool ok = true;
    for (const CodeFixup& fixup : codeFixups_) {
        // The call stands before ok so that it is made even after a failure; the other way round,
        // the first bad name would hide the rest.
        ok = ResolveCodeFixup(fixup) && ok;
    }
    for (const SwitchFixup& fixup : switchFixups_) {
        std::int32_t address = 0;
        if (!ResolveLabel(fixup.label, fixup.line, address)) {
            ok = false;
            continue;
        }
        Switch& table = writer_.switches[fixup.table];
        (fixup.caseIndex < 0 ? table.defaultAddress : table.cases[fixup.caseIndex].address) = address;
    }
    // A failed lookup leaves the struct's field untouched, and number is copied into it only on
    // success.
    for (const StructFixup& fixup : structFixups_) {
        std::int32_t number = 0;
        if (!ResolveFunction(fixup.token, fixup.line, number)) {
            ok = false;
            continue;
        }
        ryn3vm::StructDesc& desc = writer_.structs[fixup.index];
        (fixup.constructor ? desc.constructor : desc.destructor) = number;
    }
    if (main_) {
        ok = ResolveFunction(main_->first, main_->second, writer_.mainFunction) && ok;
    } else {
        // Without .main, a function named "main" is the main function when it is the only one.
        int found = -1;
        for (const ryn3vm::FunctionDesc& function : writer_.functions) {
            if (function.name == "main") {
                // The first match stores its number; a second or later one gives -2, so a further
                // "main" cannot look like the first again. Both -1 and -2 end as -1, meaning no
                // main function.
                found = found == -1 ? function.number : -2;
            }
        }
        writer_.mainFunction = found >= 0 ? found : -1;
    }
    return ok;
}

}  // namespace assembly

// Assembles one source into writer and keeps the errors, line addresses, included files and
// constants of this run for the caller to ask for. The writer should come in without libraries, as
// the session takes number 0 for "system". After a failure it may hold a partly built program.
bool CAssembler::Assemble(const std::string& source, const std::string& fileName, CProgramWriter& writer)
{
    // The session fills these members through references, so they are emptied first; otherwise
    // errors left from an earlier run would make this one fail.
    errors_.clear();
    lineAddresses_.clear();
    included_.clear();
    constants_ = DebugInfo();
    assembly::Session session(fileName, writer, errors_, lineAddresses_, included_, constants_);
    return session.Run(source);
}

}  // namespace qcfasm
