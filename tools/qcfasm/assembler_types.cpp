// How the assembler reads types, variables with their defaults, argument lists and signatures.
#include "qcfasm/assembler_session.h"

#include "base/sjis.h"

namespace qcfasm::assembly {

namespace {

// The reference type of each value type that "ref" may precede.
int RefCodeOf(int code)
{
    // Void and the types that are already references have no entry here; they give -1, which
    // ParseType turns into an error.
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

}  // namespace

// Struct, delegate and enum names may be used before their declaration, so
// they are numbered first, in the order the second pass adds them.
void Session::CollectTypeNames(const std::vector<std::vector<Token>>& lines)
{
    // Each kind is numbered on its own from 0, so a struct and an enum can both have number 0.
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
                // A repeated name keeps its first number, but the count still moves on so that
                // later types stay in step with the declarations. For A, B, A, C the numbers are A
                // = 0, B = 1 and C = 3. A name that cannot be converted is likewise counted but
                // not recorded, and no error is raised here.
                structNames_.try_emplace(name, structs);
            }
            ++structs;
        } else if (tokens[0].text == ".enum" && tokens[1].kind == TokenKind::Word) {
            if (common::UTF8ToSJIS(name, tokens[1].text)) {
                enumNames_.try_emplace(name, enums);
            }
            ++enums;
        } else if (tokens[0].text == ".delegate") {
            // The return type comes before the name and may span several tokens, so the name is
            // found as the word in front of a '('. In ".delegate array<int> F(int a)" that is F.
            // The search starts at 2 because token 1 belongs to the return type.
            for (std::size_t i = 2; i < tokens.size(); ++i) {
                if (tokens[i].Is('(') && tokens[i - 1].kind == TokenKind::Word) {
                    if (common::UTF8ToSJIS(name, tokens[i - 1].text)) {
                        delegateNames_.try_emplace(name, delegates);
                    }
                    break;
                }
            }
            ++delegates;
        }
    }
}

bool Session::ParseType(TokenCursor& cursor, CObjType& type)
{
    // The prefix form binds to a base type and gives the reference code specific to it, while the
    // suffixes below wrap whatever has been read so far.
    if (cursor.AcceptWord("ref")) {
        CObjType target;
        if (!ParseBaseType(cursor, target)) {
            return false;
        }
        // "ref int?" becomes one kRefOptional type with int as its element, not a reference built
        // around a kOptional type. It returns at once, so any further suffix is left for the
        // caller.
        if (cursor.Accept('?')) {
            type = CObjType(typecode::kRefOptional, -1, {target});
            return true;
        }
        const int code = RefCodeOf(target.GetCode());
        if (code < 0) {
            return Error("'ref' cannot precede this type");
        }
        // Index and elements carry over, so a reference to struct 3 is kRefStruct with index 3,
        // and a reference to an array keeps its element type.
        type = CObjType(code, target.GetIndex(), target.GetElements());
        return true;
    }
    if (!ParseBaseType(cursor, type)) {
        return false;
    }
    // Suffixes apply from left to right, each around the type so far: "int&?" is an optional whose
    // element is a reference to int, and "int?&" is a reference to an optional int.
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
    // These words, like "array" and "type" below, are tested before the declared names, so a
    // struct called "int" cannot be reached by writing its name as a type.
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
        // The element goes back through ParseType, so it may itself be an array, a reference or an
        // optional. Nested forms such as array<array<int>> close properly because the tokenizer
        // makes each '>' a token of its own.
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
        // The index is only peeked at, so that a number is still there for ParseNumber. A word
        // that is not a number is taken as a type name and replaced by that type's number.
        if (indexToken != nullptr && indexToken->kind == TokenKind::Word && !ParseInt(indexToken->text)) {
            std::string name;
            ParseName(cursor, name, "an index");
            // Same order as for plain type names below: if a struct and an enum share a name, the
            // struct's number is used.
            const std::map<std::string, int>* tables[] = {&structNames_, &delegateNames_, &enumNames_};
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
        // Each element is a full type of its own and may be another type(...). Neither the code
        // nor the number of elements is checked against the other, so the source is responsible
        // for a sensible combination.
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
    // The maps are keyed by converted text, so a lookup with the UTF-8 token would miss names
    // outside ASCII.
    if (!ToProgramText(token->text, name)) {
        return false;
    }
    if (const auto entry = structNames_.find(name); entry != structNames_.end()) {
        type = CObjType(typecode::kStruct, entry->second);
    } else if (const auto delegate = delegateNames_.find(name); delegate != delegateNames_.end()) {
        type = CObjType(typecode::kDelegate, delegate->second);
    } else if (const auto enumeration = enumNames_.find(name); enumeration != enumNames_.end()) {
        type = CObjType(typecode::kEnum, enumeration->second);
    } else {
        return Error("unknown type '" + token->text + "'");
    }
    return true;
}

// The caller has consumed the '=' and must have set variable.type already, since the type decides
// which form of value is accepted and which default field receives it.
bool Session::ParseDefault(TokenCursor& cursor, ryn3vm::VariableDesc& variable)
{
    const Token* token = cursor.Next();
    if (token == nullptr) {
        return Error("expected a default value after '='");
    }
    // Set before the value is checked, so the variable is only meaningful when this returns true.
    variable.hasDefault = true;
    switch (variable.type.GetCode()) {
        case typecode::kString:
            if (token->kind != TokenKind::String) {
                return Error("a string default is written in quotes");
            }
            return ToProgramText(token->text, variable.defaultString);
        case typecode::kFloat:
            // The kind is tested as well because a quoted "1.5" has the same text as the word 1.5
            // and would parse just as well.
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
            // A bool may also be given as a number, which is stored unchanged: "= 5" keeps 5 and
            // is not reduced to 1.
            [[fallthrough]];
        case typecode::kInt:
        case typecode::kEnum:
            // Enum defaults are written as numbers too; names of enum values are not looked up
            // here.
            if (const auto value = ParseInt(token->text); value && token->kind == TokenKind::Word) {
                variable.defaultInt = *value;
                return true;
            }
            return Error("bad default '" + token->text + "'");
        default:
            return Error("this type takes no default value");
    }
}

// Reads the type, then a name, a quoted second name and a default, in that order. With
// nameRequired false the type may stand alone or be followed directly by its default, as in "(int,
// float = 1.5)".
bool Session::ParseVariable(TokenCursor& cursor, ryn3vm::VariableDesc& variable, bool nameRequired)
{
    if (!ParseType(cursor, variable.type)) {
        return false;
    }
    const Token* name = cursor.Peek();
    // The next token is only peeked at, so for an unnamed variable the '=', ',' or ')' stays in
    // place for the code that follows. The second name is looked for only after a first one.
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

// Arguments are added to function as they are read, so after an error it holds those before the
// bad one. "()" adds nothing, and a trailing comma fails because ParseType then finds ')' where a
// type should be.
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
    // The && chain fixes the reading order, as in "int Add(int a, int b)", and stops at the first
    // part that fails, leaving the later outputs untouched.
    return ParseType(cursor, returnType) && ParseName(cursor, name, "a name") &&
           ParseArguments(cursor, function);
}

bool Session::ParseSignature(TokenCursor& cursor, CObjType& returnType, ryn3vm::DescText& name,
                             ryn3vm::FunctionDesc& function)
{
    // Passing a std::string selects the other overload, which does the parsing; passing name
    // itself would call this one again without end. The caller's name is assigned only once the
    // whole signature has been read.
    std::string text;
    if (!ParseSignature(cursor, returnType, text, function)) {
        return false;
    }
    name = text;
    return true;
}

}  // namespace qcfasm::assembly
