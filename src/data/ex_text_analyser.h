// Reads external definition text into a definition set: the statement grammar
// and the scalar values it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/ex_define_factory.h"

class IDebugFile;

namespace exfile {

class CTokenList;
class CFormatData;
class CFormatDataList;
class CDefineDataTable;
struct SNumericValue;

class CEXTextAnalyser {
public:
    // The log string is kept by address and not copied, so it must outlive the analyser.
    explicit CEXTextAnalyser(std::string& log) : log_(&log) {}
    // Virtual, so that deleting a derived analyser through a pointer to this class runs the
    // derived destructor.
    virtual ~CEXTextAnalyser() = default;

    bool AnalyseFile(const std::string& path, CDefineDataFactory& set, IDebugFile* constants);
    bool AnalyseBytes(const std::uint8_t* data, std::size_t size, CDefineDataFactory& set,
                      IDebugFile* constants);
    bool ParseDefinitions(CTokenList& list, CDefineDataFactory& set);

private:
    // Private to the class: the first ReadScalar and ReadScalarValue take a form, while the other
    // two ReadScalar overloads take a column type instead.
    enum class EScalarForm { Definition, Element, Cell, ColumnDefault };

    bool Analyse(CTokenList& list, CDefineDataFactory& set, IDebugFile* constants);
    bool ParseStatement(CTokenList& list, CDefineDataFactory& set);
    bool ParseValueDefinition(CTokenList& list, CDefineData& definition);
    bool ParseArray(CTokenList& list, CDefineData& definition);
    bool ParseTable(CTokenList& list, CDefineData& definition, bool partial);
    bool ParseFormatList(CTokenList& list, CFormatDataList& formats);
    bool ParseTableRows(CTokenList& list, CDefineDataTable& table);
    bool ParseTree(CTokenList& list, CDefineData& definition, bool partial);
    bool ParseTreeNodes(CTokenList& list, CDefineDataTree& root);

    // This overload and the next differ only in the last argument. A scoped enum never converts to
    // an integer by itself, so a column type cannot land here by accident, nor a form in the next
    // one.
    bool ReadScalar(CDefineData& target, CTokenList& list, EScalarForm form);
    bool ReadScalar(CDefineData& cell, CTokenList& list, std::int32_t columnType);
    bool ReadScalar(CFormatData& format, CTokenList& list, std::int32_t columnType);
    // Number or string; the constant name is reported even when the read fails.
    bool ReadScalarValue(CTokenList& list, EScalarForm form, SNumericValue& number, std::string& text,
                         bool& isString, std::string& constantName);
    bool ReadCastWord(CTokenList& list, std::string& word);
    bool ReadExpression(CTokenList& list, SNumericValue& value);

    // Not owned. It is set from a reference and copies of the analyser share the same string.
    std::string* log_;
};

}  // namespace exfile
