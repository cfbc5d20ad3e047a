/*
 * Turns a definition set into Shift-JIS text meant to be read back to the same values, and tells
 * beforehand whether that is possible. Both jobs walk the set through WrittenOrder: the Append
 * functions build the text piece by piece into one string, and CTextCheck follows the same
 * structure and keeps the first obstacle it meets. The Append functions report no failure and
 * simply leave out what has no text form. Callers who need a faithful result therefore have to ask
 * CanWriteAsText first.
 */
#include "data/ex_text_writer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <set>

#include "base/string_util.h"
#include "data/ex_binary_format.h"
#include "data/ex_define_table.h"
#include "data/ex_numeric.h"
#include "data/ex_path.h"

namespace exfile {

namespace {

// Both bytes are already here, so a file opened in text mode on Windows would turn the pair into
// CR CR LF; write the result in binary mode.
constexpr char kLineEnd[] = "\r\n";

// The words the lexer turns into type words or literals: bare, they would not
// read back as names.
bool IsReservedWord(const std::string& name)
{
    return name == "const" || name == "int" || name == "string" || name == "float" || name == "key" ||
           name == "true" || name == "false";
}

// Tells whether a name can stand without quotes: letters, underscores, half-width katakana,
// double-byte characters and, after the first position, digits. So a1 goes bare, while 1a, an
// empty name and a reserved word are quoted.
bool CanBeBare(const std::string& name)
{
    if (name.empty() || IsReservedWord(name)) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (common::IsSJISLeadByte(name[i])) {
            // The length test comes first so that the next byte is not read past the end. The pair
            // 0x81 0x40 is the full-width space, which is refused like an ordinary space.
            if (i + 1 >= name.size() || (c == 0x81 && static_cast<unsigned char>(name[i + 1]) == 0x40)) {
                return false;
            }
            // Steps over the second byte, which can lie in the ASCII range and would otherwise be
            // judged as a character of its own.
            ++i;
            continue;
        }
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9' && i > 0;
        const bool katakana = c >= 0xA1 && c <= 0xDF;
        if (!letter && !digit && !katakana) {
            return false;
        }
    }
    return true;
}

// The escapes the lexer reads back; double-byte characters go whole, since their
// second byte may be a backslash.
void AppendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A lead byte at the very end has no partner and falls through to the single-byte cases;
        // CTextCheck::Text reports such a text.
        if (common::IsSJISLeadByte(c) && i + 1 < text.size()) {
            out += c;
            out += text[++i];
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            // A carriage return also passes through here unescaped, which is why CTextCheck::Text
            // refuses it.
            out += c;
        }
    }
    out += '"';
}

void AppendName(std::string& out, const std::string& name)
{
    if (CanBeBare(name)) {
        out += name;
    } else {
        AppendQuoted(out, name);
    }
}

// Runs the number through the reader's own literal conversion. The sign is taken off first and
// applied afterwards with Negate, so the literal itself holds digits and a point only.
bool ReadsBackAs(const std::string& text, float value)
{
    SToken token;
    token.kind = kTokenLiteral;
    const bool negative = !text.empty() && text[0] == '-';
    token.text = negative ? text.substr(1) : text;
    SNumericValue number = SNumericValue::FromLiteral(token);
    if (negative) {
        number = number.Negate();
    }
    // Comparing bits instead of values keeps 0.0 and -0.0 apart, which compare equal as floats. A
    // literal that comes back as another type fails too.
    return number.type == kTypeFloat &&
           std::bit_cast<std::uint32_t>(number.f) == std::bit_cast<std::uint32_t>(value);
}

// Six decimals when they read back to the same float, else the fewest decimals
// that do; the lexer reads no exponents. False when no plain decimal does.
bool FormatFloat(float value, std::string& text)
{
    // Infinities and NaN would print as words, not as decimals.
    if (!std::isfinite(value)) {
        return false;
    }
    // For 1e-7f six decimals give 0.000000, which is zero, so the loop goes on to 0.0000001. No
    // finite float needs more than 149 decimals to be exact, so 160 covers them. The largest float
    // has 39 digits before the point; with sign, point, 160 decimals and the terminator that is
    // 202 characters, within the buffer.
    for (int decimals = 6; decimals <= 160; ++decimals) {
        char buffer[256];
        std::snprintf(buffer, sizeof(buffer), "%.*f", decimals, static_cast<double>(value));
        if (ReadsBackAs(buffer, value)) {
            text = buffer;
            return true;
        }
    }
    return false;
}

void AppendInt(std::string& out, std::int32_t value)
{
    // Its magnitude has no positive decimal; the lexer reads it in hexadecimal.
    out += value == INT_MIN ? std::string("0x80000000") : common::IntToString(value);
}

// A float without a decimal form, or a type other than these three, adds nothing, so the caller's
// separators would then stand around an empty place. CTextCheck catches such floats beforehand.
void AppendScalar(std::string& out, const CDefineData& value)
{
    switch (value.GetType()) {
        case kTypeInt:
            AppendInt(out, value.GetInt(0));
            break;
        case kTypeFloat: {
            std::string text;
            if (FormatFloat(value.GetFloat(0.0f), text)) {
                out += text;
            }
            break;
        }
        case kTypeString:
            AppendQuoted(out, value.GetString(""));
            break;
        default:
            break;
    }
}

// An array without elements comes out as [], a form that CTextCheck::Array refuses.
void AppendArray(std::string& out, const CDefineDataArray& array)
{
    out += '[';
    for (std::int32_t i = 0; i < array.GetCount(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        AppendScalar(out, *array.GetElement(i));
    }
    out += ']';
}

// Each word carries its own trailing space. A key int column id followed by a float column 2x
// gives (key int id, float "2x"), the second name being quoted because it starts with a digit.
void AppendColumns(std::string& out, const CFormatDataList& formats)
{
    out += '(';
    for (std::int32_t i = 0; i < formats.GetCount(); ++i) {
        const CFormatData& format = *formats.GetFormat(i);
        if (i > 0) {
            out += ", ";
        }
        if (format.IsKey()) {
            out += "key ";
        }
        switch (format.GetType()) {
            case kTypeInt:
                out += "int ";
                break;
            case kTypeFloat:
                out += "float ";
                break;
            case kTypeString:
                out += "string ";
                break;
            default:
                break;
        }
        AppendName(out, format.GetName());
    }
    out += ')';
}

// Without rows the column list ends the statement: the reader would take the
// next token for the table's body otherwise.
void AppendTable(std::string& out, const CDefineDataTable& table)
{
    AppendColumns(out, table.GetFormats());
    if (table.CountRows() == 0) {
        out += ';';
        out += kLineEnd;
        return;
    }
    out += kLineEnd;
    out += '{';
    out += kLineEnd;
    for (std::int32_t r = 0; r < table.CountRows(); ++r) {
        const CDefineDataArray& row = *table.GetRow(r);
        out += '\t';
        // Runs over the cells the row really has, not over the columns; CTextCheck::Table makes
        // sure the two counts agree.
        for (std::int32_t c = 0; c < row.GetCount(); ++c) {
            if (c > 0) {
                out += ", ";
            }
            AppendScalar(out, *row.GetElement(c));
        }
        out += ';';
        out += kLineEnd;
    }
    out += '}';
    out += kLineEnd;
}

// Decides whether a tree node is written as a value or as a branch. AppendNodes and
// CTextCheck::Nodes both ask it, and they must keep giving the same answer or the check would look
// at something other than what is written.
bool HoldsValue(const CDefineData* value)
{
    return value != nullptr && value->GetType() != kTypeNone;
}

// What follows a name: " = value" and one line end, or the table.
void AppendBody(std::string& out, const CDefineData& value)
{
    switch (value.GetType()) {
        case kTypeInt:
        case kTypeFloat:
        case kTypeString:
            out += " = ";
            AppendScalar(out, value);
            out += kLineEnd;
            break;
        case kTypeArray:
            out += " = ";
            if (value.GetArray() != nullptr) {
                AppendArray(out, *value.GetArray());
            }
            out += kLineEnd;
            break;
        case kTypeTable:
            if (value.GetTable() != nullptr) {
                AppendTable(out, *value.GetTable());
            } else {
                out += kLineEnd;
            }
            break;
        // A tree as a node's value ends up here and leaves only the name; CTextCheck::Value
        // refuses it.
        default:
            out += kLineEnd;
            break;
    }
}

// Depth is shown by the number of star and tab pairs, and children follow straight after their
// parent. A branch A holding B with the value 5 gives one pair and A on the first line, then two
// pairs and B = 5 on the second.
void AppendNodes(std::string& out, const CDefineDataTree& node, int depth)
{
    for (const auto& child : node.GetChildren()) {
        for (int i = 0; i < depth; ++i) {
            out += "*\t";
        }
        AppendName(out, child->GetName());
        if (HoldsValue(child->GetValue())) {
            AppendBody(out, *child->GetValue());
        } else {
            out += kLineEnd;
            AppendNodes(out, *child, depth + 1);
        }
    }
}

// Serves two purposes: the number is the position of the type in the written text, and 0 doubles
// as the test for a plain int, float or string. A new group also needs the loop bound in
// WrittenOrder raised.
int GroupOf(std::int32_t type)
{
    switch (type) {
        case kTypeInt:
        case kTypeFloat:
        case kTypeString:
            return 0;
        case kTypeArray:
            return 1;
        case kTypeTable:
            return 2;
        case kTypeTree:
            return 3;
        default:
            return -1;
    }
}

// Sorts by name, then makes one pass per group, so the result does not depend on the order in
// which the set lists its names. Ints z and b with a table a come out as b, z, a. Types of group
// -1 are left out, both from the text and from the check. The pointers belong to the set and are
// good only while it keeps those definitions.
std::vector<const CDefineData*> WrittenOrder(const CDefineDataFactory& set)
{
    std::vector<std::string> names;
    set.GetAllNames(names);
    std::sort(names.begin(), names.end());
    std::vector<const CDefineData*> order;
    for (int group = 0; group < 4; ++group) {
        for (const std::string& name : names) {
            const CDefineData* definition = set.Find(name);
            if (definition != nullptr && GroupOf(definition->GetType()) == group) {
                order.push_back(definition);
            }
        }
    }
    return order;
}

// Why the text cannot carry a value; empty when it can.
class CTextCheck {
public:
    // Use a fresh object for each definition, since the reason found is never cleared.
    std::string Definition(const CDefineData& definition)
    {
        const std::string name = definition.GetName();
        if (name.find('.') != std::string::npos) {
            return "a full stop in the name";
        }
        Text(name);
        // Depth 0 stands for the definition itself, the one place where Value accepts a tree.
        Value(definition, 0);
        return reason_;
    }

private:
    // Keeps the first reason and does not stop the walk. Checks after it still run on data already
    // refused, so they return by themselves wherever going on would be unsound.
    void Fail(const char* reason)
    {
        if (reason_.empty()) {
            reason_ = reason;
        }
    }

    void Text(const std::string& text)
    {
        if (CutsADoubleByteCharacter(text)) {
            Fail("a cut double-byte character");
        }
        // A carriage return cannot be the second byte of a whole double-byte character.
        if (text.find('\r') != std::string::npos) {
            Fail("a carriage return in a text");
        }
    }

    void Scalar(const CDefineData& value)
    {
        std::string text;
        // The text is thrown away; only whether FormatFloat finds a form matters, so the check and
        // the writer cannot disagree about a float.
        if (value.GetType() == kTypeFloat && !FormatFloat(value.GetFloat(0.0f), text)) {
            Fail("a float with no decimal form");
        } else if (value.GetType() == kTypeString) {
            Text(value.GetString(""));
        }
    }

    void Value(const CDefineData& value, int depth)
    {
        switch (value.GetType()) {
            case kTypeInt:
            case kTypeFloat:
            case kTypeString:
                Scalar(value);
                break;
            case kTypeArray:
                if (value.GetArray() == nullptr) {
                    Fail("an empty array");
                } else {
                    Array(*value.GetArray());
                }
                break;
            case kTypeTable:
                Table(value.GetTable());
                break;
            case kTypeTree:
                if (depth > 0) {
                    Fail("a tree as a node's value");
                } else if (value.GetTree() == nullptr || value.GetTree()->GetChildren().empty()) {
                    Fail("a tree without nodes");
                } else {
                    // Starts at 1, the same depth at which WriteDefinitionText starts AppendNodes.
                    Nodes(*value.GetTree(), 1);
                }
                break;
            default:
                break;
        }
    }

    void Array(const CDefineDataArray& array)
    {
        if (array.GetCount() == 0) {
            Fail("an empty array");
        }
        for (std::int32_t i = 0; i < array.GetCount(); ++i) {
            const CDefineData& element = *array.GetElement(i);
            // Also refuses an array inside an array, as its group is 1.
            if (GroupOf(element.GetType()) != 0) {
                Fail("an array element that is no int, float or string");
            }
            Scalar(element);
        }
    }

    void Table(const CDefineDataTable* table)
    {
        if (table == nullptr || table->GetFormats().GetCount() == 0) {
            Fail("a table without columns");
            // Must leave here, as the table may be null.
            return;
        }
        const CFormatDataList& formats = table->GetFormats();
        const std::int32_t columns = formats.GetCount();
        std::int32_t keyColumn = -1;
        for (std::int32_t c = 0; c < columns; ++c) {
            const CFormatData& format = *formats.GetFormat(c);
            Text(format.GetName());
            if (GroupOf(format.GetType()) != 0) {
                Fail("a column of no type");
            }
            // Only the first key column is remembered, and the float and repeat checks apply to
            // that one.
            if (format.IsKey() && keyColumn < 0) {
                keyColumn = c;
                if (format.GetType() == kTypeFloat) {
                    Fail("a float key column");
                }
            }
        }
        std::set<std::string> keys;
        for (std::int32_t r = 0; r < table->CountRows(); ++r) {
            const CDefineDataArray& row = *table->GetRow(r);
            if (row.GetCount() != columns) {
                Fail("a row whose cells differ from the columns in number");
                // Leaving now keeps the cell lookups below within the row.
                return;
            }
            for (std::int32_t c = 0; c < columns; ++c) {
                const CDefineData& cell = *row.GetElement(c);
                const std::int32_t columnType = formats.GetFormat(c)->GetType();
                // A number column reads every number as its own type and no text.
                if (GroupOf(cell.GetType()) != 0 ||
                    (columnType != kTypeString && cell.GetType() != columnType)) {
                    // An int 3 under a float column is refused here; under a string column it
                    // passes.
                    Fail("a cell its column would change");
                }
                Scalar(cell);
            }
            if (keyColumn >= 0) {
                const CDefineData& cell = *row.GetElement(keyColumn);
                // Both kinds of key are compared as text, so one set serves them: two rows with
                // the int key 7 both give "7", and the second insert reports the repeat.
                const std::string key = formats.GetFormat(keyColumn)->GetType() == kTypeInt
                                            ? common::IntToString(cell.GetInt(0))
                                            : cell.GetString("");
                if (!keys.insert(key).second) {
                    Fail("a repeated key");
                }
            }
        }
    }

    void Nodes(const CDefineDataTree& node, int depth)
    {
        // Bounds the recursion as well as the text. A node without a value goes down one level
        // further even when it has no children, so it reaches the limit one level sooner than a
        // node with a value.
        if (depth > kMaxNesting) {
            Fail("a tree deeper than the reader follows");
            return;
        }
        // Made anew for each parent, so the same name may appear under different parents.
        std::set<std::string> names;
        for (const auto& child : node.GetChildren()) {
            const std::string name = child->GetName();
            Text(name);
            // Names are compared after RemoveQuotes, so two that become equal by it count as one.
            if (!names.insert(RemoveQuotes(name)).second) {
                Fail("two sibling nodes of one name");
            }
            if (HoldsValue(child->GetValue())) {
                Value(*child->GetValue(), depth);
            } else {
                Nodes(*child, depth + 1);
            }
        }
    }

    // Empty means that nothing has failed so far, so a reason passed to Fail must not be empty
    // itself.
    std::string reason_;
};

}  // namespace

// Gives the text of one definition, closed by a blank line, or an empty string for a type without
// a text form. An int hp of 10 becomes hp = 10, a line end and an empty line.
std::string WriteDefinitionText(const CDefineData& definition)
{
    std::string out;
    const std::int32_t type = definition.GetType();
    if (GroupOf(type) < 0) {
        return out;
    }
    // The mark is written for tables and trees only; on other types the attribute does not appear
    // in the text.
    if (definition.HasAttribute() && (type == kTypeTable || type == kTypeTree)) {
        out += '@';
    }
    AppendName(out, definition.GetName());
    if (type == kTypeTree) {
        out += kLineEnd;
        if (definition.GetTree() != nullptr) {
            AppendNodes(out, *definition.GetTree(), 1);
        }
    } else {
        AppendBody(out, definition);
    }
    out += kLineEnd;
    return out;
}

// Does not check anything itself, so a value that has no text form is lost without a sign.
std::string WriteDefinitionsAsText(const CDefineDataFactory& set)
{
    std::string out;
    for (const CDefineData* definition : WrittenOrder(set)) {
        out += WriteDefinitionText(*definition);
    }
    return out;
}

void WriteText(const CDefineDataFactory& set, IString* target)
{
    if (target != nullptr) {
        // The temporary string lives until SetText returns, so the pointer is good for the whole
        // call.
        target->SetText(WriteDefinitionsAsText(set).c_str());
    }
}

// Stops at the first definition that fails and names it: a float speed holding NaN gives "speed: a
// float with no decimal form". On success problem is left as it was.
bool CanWriteAsText(const CDefineDataFactory& set, std::string& problem)
{
    for (const CDefineData* definition : WrittenOrder(set)) {
        CTextCheck check;
        const std::string reason = check.Definition(*definition);
        if (!reason.empty()) {
            problem = common::Format("%s: %s", definition->GetName(), reason);
            return false;
        }
    }
    return true;
}

// True when a lead byte is the last byte or is followed by one that cannot be a second byte. The
// pair 0x83 0x5C is whole, while 0x83 before a quote, 0x22, is cut.
bool CutsADoubleByteCharacter(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (common::IsSJISLeadByte(text[i])) {
            if (i + 1 >= text.size() || !common::IsSJISTrailByte(text[i + 1])) {
                return true;
            }
            // The second byte may itself look like a lead byte, as in 0x83 0x83, and must not be
            // tested again.
            ++i;
        }
    }
    return false;
}

}  // namespace exfile
