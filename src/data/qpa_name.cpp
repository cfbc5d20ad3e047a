#include "data/qpa_name.h"

#include "base/string_util.h"

namespace qpafactory {

namespace {

// One pass: the bytes are copied normalised while the position of the last '.'
// after the last '\\' is noted, and the copy is cut there at the end. Names are
// mostly ASCII, which can never be a lead byte.
void BuildNormalised(std::string_view name, std::string& out)
{
    const std::size_t size = name.size();
    out.resize(size);
    std::size_t cut = std::string_view::npos;
    for (std::size_t i = 0; i < size; ++i) {
        char c = name[i];
        if (static_cast<unsigned char>(c) >= 0x80 && common::IsSJISLeadByte(c)) {
            out[i] = c;
            if (i + 1 < size) {
                ++i;
                out[i] = name[i];
            }
            continue;
        }
        if (c == '\\') {
            cut = std::string_view::npos;
        } else if (c == '.') {
            cut = i;
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (c == '/') {
            c = '\\';
        }
        out[i] = c;
    }
    if (cut != std::string_view::npos) {
        out.resize(cut);
    }
}

void Scramble(std::string& text)
{
    for (char& c : text) {
        c = static_cast<char>(c ^ kNameKeyXor);
    }
}

}  // namespace

void NormaliseName(std::string_view name, std::string& out)
{
    BuildNormalised(name, out);
}

std::string NormaliseName(std::string_view name)
{
    std::string out;
    BuildNormalised(name, out);
    return out;
}

std::string ScrambleName(std::string_view text)
{
    std::string out(text);
    Scramble(out);
    return out;
}

void MakeNameKey(std::string_view name, std::string& key)
{
    BuildNormalised(name, key);
    Scramble(key);
}

std::string MakeNameKey(std::string_view name)
{
    std::string key;
    MakeNameKey(name, key);
    return key;
}

}  // namespace qpafactory
