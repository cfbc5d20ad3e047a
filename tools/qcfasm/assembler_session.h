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

}  // namespace qcfasm::assembly
