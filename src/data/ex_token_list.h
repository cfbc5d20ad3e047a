// The token list of one definition text and its preprocessing: includes, literal
// check, named constants and the authoring language's constants.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/ex_token.h"

class IDebugFile;

namespace exfile {

class CTokenList {
public:
    explicit CTokenList(std::string& log) : log_(&log) {}
    CTokenList(const CTokenList&) = delete;
    CTokenList& operator=(const CTokenList&) = delete;
    virtual ~CTokenList() = default;

    // False, without a log line, when the file cannot be read.
    bool Load(const std::string& path);
    bool Tokenize(const std::uint8_t* data, std::size_t size);
    bool ExpandIncludes(std::vector<std::string>& visited);
    bool CheckLiterals();
    bool ApplyConstants();
    // Nothing to do without a source.
    bool ResolveKetriConstants(IDebugFile* source);

    // The cursor; null at the end.
    void Rewind() { cursor_ = tokens_.begin(); }
    SToken* Current() { return cursor_ == tokens_.end() ? nullptr : &*cursor_; }
    // Null when the move runs off either end (the cursor then stands at the end).
    SToken* MoveNext();
    SToken* MovePrevious();
    SToken* PeekNext();
    bool IsEmpty() const { return tokens_.empty(); }
    const std::list<SToken>& GetTokens() const { return tokens_; }
    std::string& GetLog() { return *log_; }

private:
    using Iterator = std::list<SToken>::iterator;
    using ConstantTable = std::unordered_map<std::string, std::vector<SToken>>;

    void CollectConstants(ConstantTable& constants, bool& ok);
    bool ParseConstantDefinition(Iterator& it, ConstantTable& constants);
    bool ParseConstantValue(Iterator& it, const SToken& head, const ConstantTable& constants,
                            std::vector<SToken>& sequence);
    // The first automatic value of a statement, or the last written value plus the steps taken since.
    std::vector<SToken> MakeAutoConstantValue(const SToken& head, const std::vector<SToken>* base, int steps);
    bool SubstituteConstants(const ConstantTable& constants);

    std::string path_;
    std::list<SToken> tokens_;
    Iterator cursor_ = tokens_.end();
    std::string* log_;
};

}  // namespace exfile
