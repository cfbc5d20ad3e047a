/*
 * Turns a token list into definitions by recursive descent. AnalyseFile and AnalyseBytes fill the
 * list, Analyse runs the preparing passes, and ParseStatement chooses the value, table or tree
 * parser from the token after the name. The parsers share the list's current position: each leaves
 * it on the last token it used, and its caller moves on from there. Single values of every kind
 * pass through ReadScalarValue. On failure a message goes to the shared log and false travels
 * upward, often with callers adding a broader message after the precise one.
 */
#include "data/ex_text_analyser.h"

#include <climits>
#include <vector>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/ex_binary_format.h"
#include "data/ex_define_table.h"
#include "data/ex_log.h"
#include "data/ex_numeric.h"
#include "data/ex_token_list.h"

namespace exfile {

namespace {

// Accepts null, so results of PeekNext and MoveNext can be passed without a test of their own.
bool Is(const SToken* token, int kind)
{
    return token != nullptr && token->kind == kind;
}

bool IsNameOrString(const SToken* token)
{
    return Is(token, kTokenName) || Is(token, kTokenString);
}

bool IsRowEnd(const SToken* token)
{
    return Is(token, kTokenSemicolon) || Is(token, kTokenLineBreak);
}

// Any other word gives kTypeNone. A column of that type takes integer or float from the number
// written in it.
std::int32_t ColumnTypeOf(const std::string& word)
{
    if (word == "int") {
        return kTypeInt;
    }
    if (word == "float") {
        return kTypeFloat;
    }
    if (word == "string") {
        return kTypeString;
    }
    return kTypeNone;
}

}  // namespace

bool CEXTextAnalyser::AnalyseFile(const std::string& path, CDefineDataFactory& set, IDebugFile* constants)
{
    // The list writes to the same log as the parser, so messages of both appear in the order they
    // arise.
    CTokenList list(*log_);
    return list.Load(path) && Analyse(list, set, constants);
}

bool CEXTextAnalyser::AnalyseBytes(const std::uint8_t* data, std::size_t size, CDefineDataFactory& set,
                                   IDebugFile* constants)
{
    CTokenList list(*log_);
    return list.Tokenize(data, size) && Analyse(list, set, constants);
}

bool CEXTextAnalyser::Analyse(CTokenList& list, CDefineDataFactory& set, IDebugFile* constants)
{
    std::vector<std::string> visited;
    // The passes run from left to right and stop at the first that fails, so parsing starts only
    // on a list that all of them accepted. The visited list is fresh for each analysis.
    return list.ExpandIncludes(visited) && list.CheckLiterals() && list.ApplyConstants() &&
           list.ResolveKetriConstants(constants) && ParseDefinitions(list, set);
}

bool CEXTextAnalyser::ParseDefinitions(CTokenList& list, CDefineDataFactory& set)
{
    list.Rewind();
    while (list.Current() != nullptr) {
        if (!ParseStatement(list, set)) {
            return false;
        }
        // ParseStatement stops on the last token of its statement, so one step leads to the next.
        // Moving past the last token makes Current null and ends the loop.
        list.MoveNext();
    }
    return true;
}

bool CEXTextAnalyser::ParseStatement(CTokenList& list, CDefineDataFactory& set)
{
    SToken* token = list.Current();
    if (token->kind == kTokenDirective) {
        // This directive is followed by one argument, skipped here so that it isn't read as a
        // definition name. The others are a single token. The peek keeps the position on a real
        // token when the argument is absent.
        if (token->text == "#gamename" && list.PeekNext() != nullptr) {
            list.MoveNext();
        }
        return true;
    }
    bool partial = false;
    if (token->kind == kTokenAttribute) {
        partial = true;
        // Kept for the error message, as token is null when nothing follows the attribute.
        SToken* mark = token;
        token = list.MoveNext();
        if (token == nullptr) {
            AppendTokenError(*log_, "定義データは 必ず定義名から記述してください"_sj, mark);
            return false;
        }
    }
    SToken* name = token;
    if (!IsNameOrString(name)) {
        AppendTokenError(*log_, "定義データは 必ず定義名から記述してください"_sj, name);
        return false;
    }
    // Lookups split paths at full stops, so a name such as a.b would be read as b inside a.
    if (name->text.find('.') != std::string::npos) {
        AppendTokenError(*log_, "定義名にはドット【.】を含めないでください"_sj, name);
        return false;
    }
    // Only peeked at, so the checks on the attribute and on duplicates run before GetOrCreate and
    // a statement they reject adds no definition.
    const SToken* body = list.PeekNext();
    if (body == nullptr) {
        AppendTokenError(*log_, "定義名の後が書かれていません"_sj, name);
        return false;
    }
    if (partial && body->kind != kTokenStar && body->kind != kTokenOpenParen) {
        AppendTokenError(*log_, "@属性を付加できるのはツリー定義と２次元配列定義のみです"_sj, name);
        return false;
    }
    // A name may come back only if its earlier statement carried the attribute, and only with the
    // same kind of body: a tree continues a tree, a table continues a table.
    if (const CDefineData* existing = set.Find(name->text); existing != nullptr) {
        if (!existing->HasAttribute()) {
            AppendTokenError(*log_, "定義名が重複しています"_sj, name);
            return false;
        }
        const bool sameKind = (body->kind == kTokenStar && existing->GetType() == kTypeTree) ||
                              (body->kind == kTokenOpenParen && existing->GetType() == kTypeTable);
        if (!sameKind) {
            AppendTokenError(*log_, "@属性の同名定義がありますが定義タイプが異なっています"_sj, name);
            return false;
        }
    }
    CDefineData& definition = *set.GetOrCreate(name->text, body->line);
    // The latest statement decides. After one without the attribute, the next statement of the
    // same name is refused as a duplicate.
    definition.SetAttribute(partial);
    // Puts the current token on the equals sign, bracket or star, which is where the parsers below
    // expect to start.
    list.MoveNext();
    switch (body->kind) {
        case kTokenAssign:
            if (!ParseValueDefinition(list, definition)) {
                AppendTokenError(*log_, "定義の解析に失敗しました"_sj, name);
                return false;
            }
            return true;
        case kTokenOpenParen:
            if (!ParseTable(list, definition, partial)) {
                AppendTokenError(*log_, "２次元配列定義の解析に失敗しました"_sj, name);
                return false;
            }
            return true;
        case kTokenStar:
            if (!ParseTree(list, definition, partial)) {
                AppendTokenError(*log_, "ツリー定義の解析に失敗しました"_sj, name);
                return false;
            }
            return true;
        default:
            AppendTokenError(*log_, "定義名の後は【=】【(】【*】のみ有効です"_sj, name);
            return false;
    }
}

// Starts on the equals sign and ends on the last token of the value, which for an array is its
// closing bracket.
bool CEXTextAnalyser::ParseValueDefinition(CTokenList& list, CDefineData& definition)
{
    const SToken* token = list.MoveNext();
    if (token == nullptr) {
        AppendLogLine(*log_, "ファイルが=で終了しています"_sj);
        return false;
    }
    if (token->kind == kTokenOpenBracket) {
        return ParseArray(list, definition);
    }
    return ReadScalar(definition, list, EScalarForm::Definition);
}

// Starts on the opening bracket. Each turn reads one element and then the token after it. The
// closing bracket is accepted in both places, so [1,2] and [1,2,] both give two elements, while [1
// 2] fails because no comma follows the 1.
bool CEXTextAnalyser::ParseArray(CTokenList& list, CDefineData& definition)
{
    const SToken* bracket = list.Current();
    CDefineDataArray& array = *definition.ArrayOnDemand();
    while (true) {
        const SToken* token = list.MoveNext();
        if (token == nullptr) {
            AppendTokenError(*log_, "配列定義が不正です"_sj, bracket);
            return false;
        }
        if (token->kind == kTokenCloseBracket) {
            break;
        }
        if (!ReadScalar(*array.AddElement(token->line), list, EScalarForm::Element)) {
            return false;
        }
        token = list.MoveNext();
        if (token == nullptr) {
            AppendTokenError(*log_, "配列定義が不正です"_sj, bracket);
            return false;
        }
        if (token->kind == kTokenCloseBracket) {
            break;
        }
        if (token->kind != kTokenComma) {
            AppendTokenError(*log_, "配列定義の最後は]で終わらせてください"_sj, bracket);
            return false;
        }
    }
    // The pair [] leaves the loop at once without elements and is refused here.
    if (array.GetCount() == 0) {
        AppendTokenError(*log_, "配列にデータが記入されていません"_sj, bracket);
        return false;
    }
    definition.SetType(kTypeArray);
    return true;
}

bool CEXTextAnalyser::ParseTable(CTokenList& list, CDefineData& definition, bool partial)
{
    definition.SetType(kTypeTable);
    CDefineDataTable& table = *definition.TableOnDemand();
    // Columns already present mean that an earlier block of this table was read. The repeated
    // column list goes into a separate object and must equal the first, so the table's own columns
    // stay untouched. The first block fills them directly.
    if (table.GetFormats().GetCount() > 0) {
        if (!partial) {
            AppendLogLine(*log_, "パーシャルでない２次元配列が重複しています"_sj);
            return false;
        }
        CFormatDataList formats;
        if (!ParseFormatList(list, formats)) {
            return false;
        }
        if (!formats.Equals(table.GetFormats())) {
            AppendLogLine(*log_, "パーシャル２次元配列のフォーマットが一致していません"_sj);
            return false;
        }
    } else if (!ParseFormatList(list, table.GetFormats())) {
        return false;
    }
    // The index is built after the rows, and again for each further block, when the table holds
    // the rows of all blocks so far. It is skipped if the rows fail.
    return ParseTableRows(list, table) && table.BuildKeyIndex(*log_);
}

// Starts on the opening parenthesis and ends on the closing one. Each turn reads an optional key
// word, a type, a name, an optional default and a separator; "key int id," gives an integer key
// column named id.
bool CEXTextAnalyser::ParseFormatList(CTokenList& list, CFormatDataList& formats)
{
    constexpr auto& kEndOfText = "フォーマットの構文解析中にファイル終端に到達しました"_sj;
    constexpr auto& kBadDeclaration = "フォーマットの宣言が不正です"_sj;
    constexpr auto& kBadSeparator = "フォーマット定義の構文が正しくありません【,】【)】のみ有効です"_sj;
    while (true) {
        SToken* token = list.MoveNext();
        if (token == nullptr) {
            AppendLogLine(*log_, kEndOfText);
            return false;
        }
        if (token->kind != kTokenTypeWord) {
            AppendTokenError(*log_, kBadDeclaration, token);
            return false;
        }
        const bool key = token->text == "key";
        if (key) {
            token = list.MoveNext();
            if (token == nullptr) {
                AppendLogLine(*log_, "２次元配列のkeyに型を割り当ててください"_sj);
                return false;
            }
        }
        const std::int32_t type = ColumnTypeOf(token->text);
        SToken* name = list.MoveNext();
        if (name == nullptr) {
            AppendLogLine(*log_, "フォーマットに定義名がありませんでした"_sj);
            return false;
        }
        if (!IsNameOrString(name)) {
            AppendTokenError(*log_, "フォーマット名がありませんでした"_sj, name);
            return false;
        }
        // Must come before GetOrAdd, which would otherwise hand back the existing column and let
        // this declaration overwrite it.
        if (formats.Exists(name->text)) {
            AppendTokenError(*log_, "２次元配列のフォーマット名が重複しています"_sj, name);
            return false;
        }
        if (key && formats.HasKey()) {
            AppendTokenError(*log_, "２次元配列のフォーマットに２つ目のキーが出現しました"_sj, name);
            return false;
        }
        CFormatData& format = *formats.GetOrAdd(name->text);
        format.SetKey(key);
        format.SetType(type);
        SToken* separator = list.MoveNext();
        if (separator == nullptr) {
            AppendLogLine(*log_, "フォーマット名の後は初期値か区切り【,】のみ有効です"_sj);
            return false;
        }
        if (separator->kind == kTokenAssign) {
            format.SetHasDefault(true);
            if (key) {
                AppendTokenError(*log_, "キーに初期値を与えることはできません"_sj, separator);
                return false;
            }
            if (list.MoveNext() == nullptr) {
                AppendLogLine(*log_, "初期値がありません"_sj);
                return false;
            }
            // Besides storing the default, this overload sets the column's type again, so the type
            // set above is not final for a column with a default.
            if (!ReadScalar(format, list, type)) {
                return false;
            }
            separator = list.MoveNext();
            if (separator == nullptr) {
                AppendLogLine(*log_, kBadSeparator);
                return false;
            }
            if (separator->kind != kTokenComma && separator->kind != kTokenCloseParen) {
                AppendTokenError(*log_, kBadSeparator, separator);
                return false;
            }
        } else if (separator->kind != kTokenComma && separator->kind != kTokenCloseParen) {
            AppendTokenError(*log_, kBadDeclaration, separator);
            return false;
        }
        if (separator->kind == kTokenCloseParen) {
            // At least one column must lack a default: (int a, int b = 2) passes, (int a = 1, int
            // b = 2) does not. A table with a key column always passes, since a key cannot have a
            // default.
            for (std::int32_t i = 0; i < formats.GetCount(); ++i) {
                if (!formats.GetFormat(i)->HasDefault()) {
                    return true;
                }
            }
            AppendTokenError(*log_,
                             "テーブル定義のフォーマット全てにデフォルト値を設定することはできません"_sj,
                             separator);
            return false;
        }
    }
}

bool CEXTextAnalyser::ParseTableRows(CTokenList& list, CDefineDataTable& table)
{
    constexpr auto& kNoData = "テーブル定義のデータがありませんでした"_sj;
    constexpr auto& kUnfinished = "テーブル定義が途中で終了しています"_sj;
    constexpr auto& kBadSyntax = "テーブル定義の構文が正しくありません"_sj;
    constexpr auto& kOmitted =
        "%d列目が省略されていますが、デフォルト値が設定されていません。値／デフォルト値を設定してください。"_sj;
    const SToken* next = list.PeekNext();
    if (next == nullptr) {
        AppendLogLine(*log_, kNoData);
        return false;
    }
    list.MoveNext();
    // A token other than the opening brace ends a table that has columns but no rows. It has
    // already been consumed at this point.
    if (next->kind != kTokenOpenBrace) {
        return true;
    }
    const CFormatDataList& formats = table.GetFormats();
    const std::int32_t columns = formats.GetCount();
    // Lower than any real line number, so the first row passes the line test, even on the line of
    // the opening brace.
    int previousRowLine = INT_MIN;
    while (true) {
        SToken* token = list.Current();
        // Passes over the opening brace, empty lines and the separator that ended the previous
        // row.
        while (token != nullptr && (IsRowEnd(token) || token->kind == kTokenOpenBrace)) {
            token = list.MoveNext();
        }
        if (token == nullptr) {
            AppendLogLine(*log_, kUnfinished);
            return false;
        }
        // Each row must start on a later line than the row before. With two columns, the row 1,2,3
        // leaves the current token on 3 after the column loop; its line equals the previous row's,
        // so the surplus value is reported here. The closing brace also needs a later line than
        // the last row.
        if (token->line <= previousRowLine) {
            AppendTokenError(*log_,
                             "指定されたフォーマット数以上の値が１行に記述されています。"_sj
                             "テーブル定義は１行に１フォーマット列単位で記述して下さい。"_sj,
                             token);
            return false;
        }
        previousRowLine = token->line;
        CDefineDataArray* row = nullptr;
        std::int32_t column = 0;
        SToken* separator = nullptr;
        bool rowEnded = false;
        for (; column < columns; ++column) {
            if (token == nullptr) {
                AppendLogLine(*log_, kUnfinished);
                return false;
            }
            if (token->kind == kTokenCloseBrace) {
                // CountRows looks at the whole table, so rows from an earlier block of the same
                // table count as well.
                if (table.CountRows() == 0) {
                    AppendTokenError(*log_, kNoData, token);
                    return false;
                }
                return true;
            }
            // The row is added only once a token other than the closing brace has been seen, so
            // the brace does not leave an empty row behind.
            if (row == nullptr) {
                row = table.AddRow();
            }
            const CFormatData& format = *formats.GetFormat(column);
            CDefineData& cell = *row->AddElement(token->line);
            // A separator where a value should stand means an omitted cell, and that token then
            // serves as the cell's separator. With columns a, b = 5 and c, the row 1,,3 gives 1, 5
            // and 3.
            if (token->kind == kTokenComma || IsRowEnd(token)) {
                if (!format.HasDefault()) {
                    AppendTokenError(*log_, common::Format(kOmitted, column + 1), token);
                    return false;
                }
                format.CopyDefaultTo(cell);
                separator = token;
            } else {
                // Only this direction is refused. A number in a string column goes on to
                // ReadScalar, which stores it as integer or float by its own type.
                if (token->kind == kTokenString && format.GetType() != kTypeString) {
                    AppendTokenError(*log_, "stringにstring以外の型を代入しようとしています"_sj, token);
                    return false;
                }
                if (!ReadScalar(cell, list, format.GetType())) {
                    return false;
                }
                separator = list.MoveNext();
                if (separator == nullptr) {
                    AppendLogLine(*log_, kBadSyntax);
                    return false;
                }
            }
            if (separator->kind == kTokenComma) {
                token = list.MoveNext();
                if (token == nullptr) {
                    AppendLogLine(*log_, kUnfinished);
                    return false;
                }
                // A comma at the end of a line closes the row just as a missing comma does; the
                // columns left over take their defaults.
                if (IsRowEnd(token)) {
                    rowEnded = true;
                    break;
                }
            } else if (IsRowEnd(separator)) {
                rowEnded = true;
                break;
            } else {
                AppendTokenError(*log_, kBadSyntax, separator);
                return false;
            }
        }
        if (rowEnded) {
            // The current column is already filled, so filling starts one further on. With four
            // columns and a row that ends after its second value, column is 1 and indexes 2 and 3
            // receive defaults.
            for (++column; column < columns; ++column) {
                const CFormatData& format = *formats.GetFormat(column);
                if (!format.HasDefault()) {
                    // Columns are counted from one in the message.
                    AppendTokenError(*log_, common::Format(kOmitted, column + 1), separator);
                    return false;
                }
                format.CopyDefaultTo(*row->AddElement(separator->line));
            }
        }
    }
}

bool CEXTextAnalyser::ParseTree(CTokenList& list, CDefineData& definition, bool partial)
{
    definition.SetType(kTypeTree);
    if (!partial) {
        return ParseTreeNodes(list, *definition.TreeOnDemand());
    }
    // A partial tree is parsed on its own and merged only when complete, so a syntax error in it
    // leaves the nodes from earlier statements unchanged. It also lets the block repeat node names
    // without failing the sibling test in ParseTreeNodes; Merge decides about those.
    CDefineDataTree separate(definition.GetName(), nullptr);
    if (!ParseTreeNodes(list, separate)) {
        return false;
    }
    std::string mergeLog;
    if (!definition.TreeOnDemand()->Merge(&separate, mergeLog)) {
        *log_ += mergeLog;
        AppendLogLine(*log_,
                      common::Format("ツリー定義【%s】のマージに失敗しました"_sj, definition.GetName()));
        return false;
    }
    return true;
}

// The number of stars gives a node's depth. path holds the open branch, with the root at index 0
// and the latest node of depth d at index d. For *a **b *c it grows to root, a, b; then c, at
// depth 1, cuts it back to the root and is added there.
bool CEXTextAnalyser::ParseTreeNodes(CTokenList& list, CDefineDataTree& root)
{
    std::vector<CDefineDataTree*> path{&root};
    while (true) {
        int depth = 0;
        SToken* token = list.Current();
        // Each turn begins on a star, seen by ParseStatement for the first node and by the peek at
        // the loop's end for later ones. Depth is therefore at least 1 and depth - 1 is a valid
        // index.
        while (Is(token, kTokenStar)) {
            ++depth;
            token = list.MoveNext();
        }
        if (token == nullptr || depth > kMaxNesting) {
            AppendLogLine(*log_, "ツリー定義の階層計算に失敗しました"_sj);
            return false;
        }
        // The path is one longer than the previous node's depth, so a node may go at most one
        // level deeper. After *a, **b is accepted and ***b is refused.
        if (depth > static_cast<int>(path.size())) {
            AppendTokenError(*log_, "ツリー定義は一度に２階層以上深く設定できません"_sj, token);
            return false;
        }
        if (!IsNameOrString(token)) {
            AppendTokenError(*log_, "ツリー定義のノードは 必ず【定義名】【文字列】にしてください"_sj, token);
            return false;
        }
        CDefineDataTree& parent = *path[static_cast<std::size_t>(depth - 1)];
        // A node has either a value or children. Values are given below only to a node just
        // created, which has no children yet, so testing the parent is enough to keep the rule.
        if (parent.GetValue() != nullptr) {
            AppendTokenError(*log_, "ツリー定義のノードは定義データを宣言することができません"_sj, token);
            return false;
        }
        if (parent.FindChild(token->text) != nullptr) {
            AppendTokenError(*log_, "ツリー定義のノードは、同階層で同じ名前を使用することができません。"_sj,
                             token);
            return false;
        }
        CDefineDataTree* node = parent.AddChild(token->text);
        // Drops the previous node of this depth and everything beneath it before the new node
        // takes its place.
        path.resize(static_cast<std::size_t>(depth));
        path.push_back(node);
        SToken* next = list.PeekNext();
        if (next == nullptr) {
            return true;
        }
        if (next->kind == kTokenAssign || next->kind == kTokenOpenParen) {
            list.MoveNext();
            CDefineData& value = *node->ValueOnDemand(next->line);
            if (next->kind == kTokenAssign && !ParseValueDefinition(list, value)) {
                AppendTokenError(*log_, "右辺の取得に失敗しました"_sj, next);
                return false;
            }
            // Tables inside a tree are never partial, whatever attribute the tree itself carries.
            if (next->kind == kTokenOpenParen && !ParseTable(list, value, false)) {
                AppendTokenError(*log_, "２次元配列定義の解析に失敗しました"_sj, next);
                return false;
            }
            // Parsing the value moved the position, so the earlier peek no longer shows what
            // follows.
            next = list.PeekNext();
        }
        // Only a star continues the tree. Anything else is left unconsumed, with the current token
        // on the last one used, as ParseDefinitions requires.
        if (!Is(next, kTokenStar)) {
            return true;
        }
        list.MoveNext();
    }
}

// Used for plain definitions and array elements, which have no declared type: the value decides,
// so 2 is stored as integer and 2.5 as float.
bool CEXTextAnalyser::ReadScalar(CDefineData& target, CTokenList& list, EScalarForm form)
{
    SNumericValue number;
    std::string text;
    bool isString = false;
    std::string constantName;
    const bool read = ReadScalarValue(list, form, number, text, isString, constantName);
    // Stored before the result is tested, so the target has the constant's name even when reading
    // fails. An empty name leaves the target's own unchanged.
    if (!constantName.empty()) {
        target.SetConstantName(constantName);
    }
    if (!read) {
        return false;
    }
    if (isString) {
        target.SetString(text);
    } else if (number.type == kTypeFloat) {
        target.SetFloat(number.f);
    } else {
        target.SetInt(number.i);
    }
    return true;
}

bool CEXTextAnalyser::ReadScalar(CDefineData& cell, CTokenList& list, std::int32_t columnType)
{
    SNumericValue number;
    std::string text;
    bool isString = false;
    std::string constantName;
    const bool read = ReadScalarValue(list, EScalarForm::Cell, number, text, isString, constantName);
    if (!constantName.empty()) {
        cell.SetConstantName(constantName);
    }
    if (!read) {
        return false;
    }
    if (isString) {
        // The column's type outweighs the number's. In an integer column 2.7 becomes 2, and in a
        // float column 3 becomes 3.0; in columns of any other type the number keeps its own type.
        cell.SetString(text);
    } else if (columnType == kTypeInt || (columnType != kTypeFloat && number.type != kTypeFloat)) {
        cell.SetInt(number.i);
    } else {
        cell.SetFloat(number.f);
    }
    return true;
}

// Converts the number as for a cell, but writes the resulting type back to the column as well. A
// text default makes it a string column, and a kTypeNone column becomes integer or float according
// to its default.
bool CEXTextAnalyser::ReadScalar(CFormatData& format, CTokenList& list, std::int32_t columnType)
{
    SNumericValue number;
    std::string text;
    bool isString = false;
    std::string constantName;
    const bool read = ReadScalarValue(list, EScalarForm::ColumnDefault, number, text, isString, constantName);
    if (!constantName.empty()) {
        format.SetConstantName(constantName);
    }
    if (!read) {
        return false;
    }
    if (isString) {
        format.SetType(kTypeString);
        format.SetDefaultString(text);
    } else if (columnType == kTypeInt || (columnType != kTypeFloat && number.type != kTypeFloat)) {
        format.SetType(kTypeInt);
        format.SetDefaultInt(number.i);
    } else {
        format.SetType(kTypeFloat);
        format.SetDefaultFloat(number.f);
    }
    return true;
}

// Reads text, or a number made of an optional sign, an optional type word and then a literal or a
// parenthesised expression. The current token must not be null on entry; on success it is the last
// token of the value.
bool CEXTextAnalyser::ReadScalarValue(CTokenList& list, EScalarForm form, SNumericValue& number,
                                      std::string& text, bool& isString, std::string& constantName)
{
    SToken* token = list.Current();
    // A difference between the two texts means the token was replaced after it was read. The
    // original spelling is returned as the constant's name.
    if (token->text != token->Lexed()) {
        constantName = token->Lexed();
    }
    // Text is settled before signs and type words are looked at, so neither can be combined with
    // it.
    if (token->kind == kTokenString) {
        isString = true;
        text = token->text;
        return true;
    }
    bool negate = false;
    if (token->kind == kTokenPlus || token->kind == kTokenMinus) {
        negate = token->kind == kTokenMinus;
        token = list.MoveNext();
        if (token == nullptr) {
            AppendLogLine(*log_, "符号のみは定義できません"_sj);
            return false;
        }
    }
    std::string cast;
    if (token->kind == kTokenTypeWord) {
        if (!ReadCastWord(list, cast)) {
            return false;
        }
        token = list.Current();
    }
    bool decibel = false;
    if (token->kind == kTokenLiteral) {
        number = SNumericValue::FromLiteral(*token);
        if (number.type == 0) {
            AppendTokenError(*log_, "【int】【float】への型変換が行えませんでした"_sj, token);
            return false;
        }
        // Peeked at first, because any other token is the separator the caller still has to read.
        // Expressions are not checked for this suffix.
        const SToken* next = list.PeekNext();
        if (Is(next, kTokenName) && next->text == "db") {
            decibel = true;
            list.MoveNext();
        }
    } else if (token->kind == kTokenOpenParen) {
        if (!ReadExpression(list, number)) {
            // Tells two failures apart: without a current token the list ended before the
            // parentheses closed, otherwise the complete expression could not be converted or
            // evaluated.
            const SToken* at = list.Current();
            if (at != nullptr) {
                AppendTokenError(*log_, "式の計算に失敗しました"_sj, at);
            } else {
                AppendTokenError(*log_, "式の構文が正しくありません"_sj, token);
            }
            return false;
        }
    } else {
        // The form changes nothing but the wording of this message.
        const char* message = "定義の右辺が不正です"_sj;
        if (form == EScalarForm::Element) {
            message = "配列にデータが記入されていません"_sj;
        } else if (form == EScalarForm::Cell) {
            message = "２次元配列のデータとして扱えない型です"_sj;
        } else if (form == EScalarForm::ColumnDefault) {
            message = "初期値は【数値】【文字列】【式】のみ有効です"_sj;
        }
        AppendTokenError(*log_, message, token);
        return false;
    }
    // The order matters. For -int 2.7 the number becomes -2.7 and then -2. For -6 db the sign is
    // applied first, so the conversion receives -6 rather than its result being negated.
    if (negate) {
        number = number.Negate();
    }
    number = number.ApplyCast(cast);
    if (decibel) {
        number = number.Decibel();
    }
    return true;
}

bool CEXTextAnalyser::ReadCastWord(CTokenList& list, std::string& word)
{
    SToken* token = list.Current();
    if (token->text == "string" || token->text == "key") {
        AppendTokenError(*log_, "【string】【key】への明示的型変換は行えません"_sj, token);
        return false;
    }
    word = token->text;
    if (list.MoveNext() == nullptr) {
        // The step back returns to the type word, since there is no current token past the end for
        // the message to point at.
        list.MovePrevious();
        AppendTokenError(*log_, "型のみは定義できません"_sj, list.Current());
        return false;
    }
    return true;
}

// Copies tokens from the opening parenthesis up to its partner. In ((1+2)*3) the depth runs 1, 2,
// 1, 0, so the inner closing parenthesis does not end it. The position stays on the outer one,
// whether or not the evaluation succeeds.
bool CEXTextAnalyser::ReadExpression(CTokenList& list, SNumericValue& value)
{
    std::vector<SToken> tokens;
    int depth = 0;
    for (SToken* token = list.Current(); token != nullptr; token = list.MoveNext()) {
        tokens.push_back(*token);
        if (token->kind == kTokenOpenParen) {
            ++depth;
        } else if (token->kind == kTokenCloseParen && --depth == 0) {
            CReversePolishNotation notation;
            return notation.Convert(tokens) && notation.Evaluate(value);
        }
    }
    return false;
}

}  // namespace exfile
