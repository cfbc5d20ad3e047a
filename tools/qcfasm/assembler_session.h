// One run of the assembler: the state of the source as it is read line by
// line, and the fixups resolved once every name is known. Its type and
// signature parsing is in assembler_types.cpp, the rest in assembler.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qcfasm/assembler.h"
#include "qcfasm/assembler_tokenizer.h"
#include "vm/opcodes.h"

namespace qcfasm::assembly {

using ryn3vm::CObjType;
namespace typecode = ryn3vm::typecode;

// Holds the symbol as its whole token together with the line that used it, because resolving
// happens after reading has moved on. Error takes that line as its second argument, so a name that
// cannot be resolved is reported where it was written and not at the last line read.
struct CodeFixup {
    std::uint32_t offset = 0;
    ryn3vm::OperandKind kind = ryn3vm::OperandKind::Value;
    Token token;
    // For a library function: the library operand before it, by number or by name.
    std::int32_t library = -1;
    // Empty when the library was given by number or when the operand is not a library function.
    std::optional<Token> libraryName;
    int line = 0;
};

// The label is kept as text because a case may point to a label that appears further down, where
// it has no address yet.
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

// The session keeps a single value of this in block_ and no stack, so there is no outer block to
// return to when one ends.
enum class Block { None, Function, Struct, Library, Switch };

// Most of the results go straight into objects owned by the caller, which are held here by
// reference. The file name is a reference too, so a temporary string passed for it would dangle
// once the constructor returns; everything passed in has to outlive the session.
class Session {
public:
    Session(const std::string& fileName, CProgramWriter& writer, std::vector<std::string>& errors,
            std::vector<std::int32_t>& lineAddresses, std::vector<CAssembler::SIncludedFile>& included,
            DebugInfo& constants)
        : fileName_(fileName),
          writer_(writer),
          errors_(errors),
          lineAddresses_(lineAddresses),
          included_(included),
          constants_(constants)
    {
    }

    bool Run(const std::string& source);

private:
    // Lines are numbered through the main file and every file it includes, in
    // the order they are read; an error names the file and its own line.
    bool Error(const std::string& reason, int line = 0)
    {
        errors_.push_back(Where(line != 0 ? line : line_) + ": " + reason);
        return false;
    }
    std::string Where(int line) const
    {
        if (line < 1 || static_cast<std::size_t>(line) > origins_.size()) {
            return fileName_ + ":" + std::to_string(line);
        }
        const LineOrigin& origin = origins_[static_cast<std::size_t>(line) - 1];
        return files_[origin.file] + ":" + std::to_string(origin.line);
    }
    bool ReadLines(const std::string& source, std::size_t file, int depth,
                   std::vector<std::vector<Token>>& lines);
    bool ReadInclude(const std::vector<Token>& tokens, std::size_t file, int line, int depth,
                     std::vector<std::vector<Token>>& lines);

    // The type name maps are searched with the text this produces, while CollectTypeNames fills
    // them through UTF8ToSJIS, so both must give the same bytes for a name to be found. The type
    // parsers return false without a message when this fails and rely on it to report the reason.
    bool ToProgramText(const std::string& utf8, std::string& text);
    bool ToProgramText(const std::string& utf8, ryn3vm::DescText& text);
    // Has to run before the first ParseType call, since ParseBaseType looks up struct, delegate
    // and enum names in the maps filled here.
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

    const std::string& fileName_;
    // Indexed by LineOrigin::file. Entry 0 belongs to the main file, which is why included files
    // are shifted by one.
    std::vector<std::string> files_;
    std::vector<LineOrigin> origins_;
    int mainLineCount_ = 0;
    CProgramWriter& writer_;
    std::vector<std::string>& errors_;
    std::vector<std::int32_t>& lineAddresses_;
    // Included file n is files_[n + 1].
    std::vector<CAssembler::SIncludedFile>& included_;
    DebugInfo& constants_;
    // Running number over all files, not a line of one file; Where translates it. It is 0 until a
    // line is being handled.
    int line_ = 0;

    // The keys of the three type maps are in the program's encoding, not UTF-8, and the values are
    // the positions of the declarations among those of the same kind.
    std::map<std::string, int> structNames_;
    std::map<std::string, int> delegateNames_;
    std::map<std::string, int> enumNames_;
    std::map<std::string, int> libraryNames_;
    std::map<std::string, int> switchNames_;
    std::map<std::string, int> groupNames_;
    std::map<std::string, int> strings_;
    std::map<std::string, int> messages_;
    std::map<std::string, std::uint32_t> labels_;

    std::vector<CodeFixup> codeFixups_;
    std::vector<SwitchFixup> switchFixups_;
    std::vector<StructFixup> structFixups_;
    std::optional<std::pair<Token, int>> main_;

    Block block_ = Block::None;
    int blockLine_ = 0;
    int blockIndex_ = -1;
    bool sawCode_ = false;
};

}  // namespace qcfasm::assembly
