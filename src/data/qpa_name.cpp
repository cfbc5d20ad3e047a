#include "data/qpa_name.h"

#include "base/string_util.h"

namespace qpafactory {

namespace {

// End of the text once its extension is cut: the position of the last '.' that
// follows the last '\\', stepping over double-byte characters whole.
std::size_t FindExtensionCut(std::string_view name)
{
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (common::IsSJISLeadByte(c)) {
            ++i;
        } else if (c == '\\') {
            dot = std::string_view::npos;
        } else if (c == '.') {
            dot = i;
        }
    }
    return dot == std::string_view::npos ? name.size() : dot;
}

template <bool Scramble>
void BuildNormalised(std::string_view name, std::string& out)
{
    const std::size_t end = FindExtensionCut(name);
    out.resize(end);
    for (std::size_t i = 0; i < end; ++i) {
        char c = name[i];
        if (common::IsSJISLeadByte(c)) {
            out[i] = Scramble ? static_cast<char>(c ^ kNameKeyXor) : c;
            if (++i < end) {
                out[i] = Scramble ? static_cast<char>(name[i] ^ kNameKeyXor) : name[i];
            }
            continue;
        }
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (c == '/') {
            c = '\\';
        }
        out[i] = Scramble ? static_cast<char>(c ^ kNameKeyXor) : c;
    }
}

}  // namespace

void NormaliseName(std::string_view name, std::string& out)
{
    BuildNormalised<false>(name, out);
}

std::string NormaliseName(std::string_view name)
{
    std::string out;
    BuildNormalised<false>(name, out);
    return out;
}

std::string ScrambleName(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(c ^ kNameKeyXor);
    }
    return out;
}

void MakeNameKey(std::string_view name, std::string& key)
{
    BuildNormalised<true>(name, key);
}

std::string MakeNameKey(std::string_view name)
{
    std::string key;
    BuildNormalised<true>(name, key);
    return key;
}

}  // namespace qpafactory
