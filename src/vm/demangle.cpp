/*
 * Scans a compiled name once from the left, keeping the start of the last segment after a double
 * colon, and rebuilds the name at the first at sign that counts. Bracketed text is jumped over
 * whole, and a lead byte takes its trail byte along, because a Shift-JIS trail byte can have the
 * value of an at sign.
 */
#include "vm/demangle.h"

#include "base/string_util.h"

namespace ryn3vm {

namespace {

// The position after the bracket that closes the one at `i`, or the end.
std::size_t SkipBrackets(const std::string& name, std::size_t i)
{
    const char open = name[i];
    const char close = open == '(' ? ')' : '>';
    int depth = 0;
    for (; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (common::IsSJISLeadByte(byte)) {
            ++i;
            continue;
        }
        if (name[i] == open) {
            ++depth;
        } else if (name[i] == close && --depth == 0) {
            // Only brackets of the opening kind are counted: over <b<c>> the depth runs 1, 2, 1,
            // 0, so the scan ends after the second closing one.
            return i + 1;
        }
    }
    return name.size();
}

}  // namespace

std::string DemangleFunctionName(const std::string& name)
{
    std::size_t segment = 0;
    std::size_t i = 0;
    while (i < name.size() && name[i] != '\0') {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            i += 2;
            segment = i;
        } else if (name[i] == '(' || name[i] == '<') {
            i = SkipBrackets(name, i);
        } else if (common::IsSJISLeadByte(byte)) {
            // A lead byte as the last byte puts i one past the size, which the loop condition
            // handles.
            i += 2;
        } else if (name[i] == '@') {
            const std::string owner = name.substr(0, i);
            const std::string className = name.substr(segment, i - segment);
            const char mark = i + 1 < name.size() ? name[i + 1] : '\0';
            // With ns::Foo as owner and Foo as class, the marks give ns::Foo::Foo, ns::Foo::~Foo
            // and ns::Foo::!Foo.
            if (mark == '0') {
                return owner + "::" + className;
            }
            if (mark == '1') {
                return owner + "::~" + className;
            }
            if (mark == '2') {
                return owner + "::!" + className;
            }
            return owner + "::" + name.substr(i + 1);
        } else {
            ++i;
        }
    }
    return name;
}

}  // namespace ryn3vm
