// The text of debugger values and their types, as the debugger tool shows them.
#include <algorithm>
#include <cstdio>

#include "base/sjis_literal.h"
#include "debugtools/token_result.h"

namespace dpanalysis {
namespace {

std::string Printf(const char* format, int a)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

std::string Printf(const char* format, int a, int b)
{
    // The longest text built from this format here is "Pointer(%d, %d) -> " with two numbers of 11
    // characters, 37 in all, which fits. snprintf would cut a longer text short rather than write
    // past the buffer.
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string OrDefault(const std::string& name, const char* fallback)
{
    return name.empty() ? fallback : name;
}

// Lines up the colons of all members: the longest "type name" label sets the width and shorter
// ones are padded to it. With "int a" (5 bytes) and "string name" (11 bytes), the first gets 6
// spaces before its " : ". Widths count bytes, not displayed characters.
std::string MembersBlock(const std::vector<CTokenResult>& children, int maxDepth, int depth)
{
    if (children.empty()) {
        return "{ }";
    }
    std::size_t width = 0;
    for (const CTokenResult& child : children) {
        width = std::max(width, child.type.GetTypeName().size() + 1 + child.name.size());
    }
    std::string text = "{\n";
    for (const CTokenResult& child : children) {
        const std::string label = child.type.GetTypeName() + " " + child.name;
        text += std::string(static_cast<std::size_t>(4 * depth), ' ') + label;
        text +=
            std::string(width - label.size(), ' ') + " : " + child.FormatValue(maxDepth, depth + 1) + "\n";
    }
    // The closing brace stands one level left of the members. At depth 0 there is no such level,
    // and 4 * depth - 4 would be -4, which the cast would turn into an enormous length.
    if (depth > 0) {
        text += std::string(static_cast<std::size_t>(4 * depth - 4), ' ');
    }
    return text + "}";
}

// Formats the elements before laying them out, because the longest text sets the column width for
// the whole block. For "7" and "120" the width is 3, so "7," is followed by three spaces and
// "120," by one.
std::string ElementsBlock(const std::vector<CTokenResult>& children, int maxDepth, int depth)
{
    if (children.empty()) {
        return "{ }";
    }
    std::vector<std::string> texts;
    std::size_t longest = 0;
    for (const CTokenResult& child : children) {
        texts.push_back(child.FormatValue(maxDepth, depth + 1));
        longest = std::max(longest, texts.back().size());
    }
    const std::string indent(static_cast<std::size_t>(4 * depth + 4), ' ');
    std::string text = "{\n" + indent;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        text += texts[i] + "," + std::string(longest - texts[i].size() + 1, ' ');
        // Ten elements go on a line; the break follows i = 9, 19 and so on.
        if (i % 10 == 9) {
            text += "\n" + indent;
        }
    }
    return text + "\n" + std::string(static_cast<std::size_t>(4 * depth), ' ') + "}";
}

}  // namespace

std::string STypeDesc::GetTypeName() const
{
    const std::string element = elements.empty() ? "???" : elements[0].GetTypeName();
    switch (code) {
        case 0:
            return "void";
        case 2:
        case 10:
            return "int";
        case 3:
        case 11:
            return "float";
        case 4:
        case 12:
            return "string";
        case 5:
        case 13:
        case 100:
        case 101:
            return OrDefault(name, "struct");
        case 18:
            return "ref int";
        case 19:
            return "ref float";
        case 20:
            return "ref string";
        case 21:
            return "ref " + OrDefault(name, "struct");
        case 47:
        case 48:
            return "bool";
        case 51:
            return "ref bool";
        case 63:
        case 64:
            return OrDefault(name, "delegate");
        case 67:
            return "ref " + OrDefault(name, "delegate");
        case 78:
        case 79:
            return "array<" + element + ">";
        case 80:
            return "ref array<" + element + ">";
        case 82:
        case 99:
            return element + "&";
        case 85:
        case 86:
            return element + "?";
        case 87:
            return "ref " + element + "?";
        case 89:
            return "ref " + OrDefault(name, "interface");
        case 91:
        case 92:
            return OrDefault(name, "enum");
        case 93:
            return "ref " + OrDefault(name, "enum");
        default:
            return "???";
    }
}

// Gives the slots a value of this type takes, and 0 for codes not listed. FormatValue also relies
// on it to choose between the two pointer forms of code 82.
int STypeDesc::GetSlotCount() const
{
    switch (code) {
        case 10:
        case 11:
        case 12:
        case 13:
        case 20:
        case 21:
        case 47:
        case 63:
        case 67:
        case 79:
        case 80:
        case 92:
            return 1;
        case 18:
        case 19:
        case 51:
        case 87:
        case 89:
        case 93:
            return 2;
        // Here the size depends on the element's code. A missing element is given -1, which is in
        // neither list, so the result is 0.
        case 82: {
            const int element = elements.empty() ? -1 : elements[0].code;
            if (element == 10 || element == 11 || element == 47 || element == 82 || element == 86 ||
                element == 92 || element == 100) {
                return 2;
            }
            return element == 12 || element == 13 || element == 63 || element == 79 ? 1 : 0;
        }
        case 86: {
            if (elements.empty()) {
                return 0;
            }
            return elements[0].GetSlotCount() + (elements[0].code != 86 ? 1 : 0);
        }
        default:
            return 0;
    }
}

std::string CTokenResult::FormatLine() const
{
    // Indexed by kind. A kind outside 0 to 3 gets an empty word, so its line begins with the
    // space.
    static const char* const kKinds[] = {"ｸﾞﾛｰﾊﾞﾙ"_sj, "ﾛｰｶﾙ"_sj, "const", "ﾒﾝﾊﾞ"_sj};
    const std::string kindWord = kind >= 0 && kind <= 3 ? kKinds[kind] : "";
    // With a limit of 1 the value and its direct children are expanded, while a struct or array at
    // depth 2 shows as "{...}".
    return kindWord + " " + type.GetTypeName() + " " + name + " = " + FormatValue(1, 0);
}

// Works in two passes over the type code: the first writes where a reference points, the second
// the value itself. Code 18 with page 3, index 5 and value 7 becomes "Pointer(3, 5) -> 7". An
// invalid result skips both, so none of its fields are read.
std::string CTokenResult::FormatValue(int maxDepth, int depth) const
{
    if (!valid) {
        return "?";
    }
    std::string prefix;
    switch (type.code) {
        case 18:
        case 19:
        case 51:
        case 87:
        case 93:
            prefix = Printf("Pointer(%d, %d) -> ", page, index);
            break;
        case 20:
        case 21:
        case 67:
        case 80:
        case 89:
            prefix = Printf("Pointer(%d) -> ", page);
            break;
        case 82:
            prefix = type.GetSlotCount() == 1 ? Printf("Pointer(%d) -> ", page)
                                              : Printf("Pointer(%d, %d) -> ", page, index);
            break;
        default:
            break;
    }
    switch (type.code) {
        case 2:
        case 10:
        case 18:
        case 91:
        case 92:
        case 93:
            return prefix + Printf("%d", intValue);
        case 3:
        case 11:
        case 19: {
            char text[64];
            // "%f" writes six decimals, so 1.5 reads "1.500000". The largest finite float needs 39
            // digits before the point, 47 characters with its sign and decimals.
            std::snprintf(text, sizeof text, "%f", static_cast<double>(floatValue));
            return prefix + text;
        }
        case 4:
        case 12:
        case 20:
            return prefix + "\"" + stringValue + "\"";
        case 5:
        case 13:
        case 21:
        case 89:
        case 100:
            // The depth test comes before the children are looked at, so beyond the limit even an
            // empty struct reads "{...}" and not "{ }".
            return prefix + (maxDepth < depth ? "{...}" : MembersBlock(children, maxDepth, depth));
        case 47:
        case 48:
        case 51:
            return prefix + (intValue != 0 ? "true" : "false");
        case 63:
        case 67:
            return prefix + (intValue < 0 ? std::string("[]") : Printf("[%d]", intValue));
        case 79:
        case 80:
            return prefix + (maxDepth < depth ? "{...}" : ElementsBlock(children, maxDepth, depth));
        case 82:
        case 99:
            // The child is formatted at the same depth, since a reference opens no braces and must
            // not use up a level of nesting.
            return prefix + (children.empty() ? std::string("?") : children[0].FormatValue(maxDepth, depth));
        case 86:
        case 87:
            // The presence of a child decides the state: no child reads "None()", and a child
            // holding 5 reads "Some(5)".
            return prefix + (children.empty() ? std::string("None()")
                                              : "Some(" + children[0].FormatValue(maxDepth, depth) + ")");
        default:
            return prefix + "?";
    }
}

}  // namespace dpanalysis
