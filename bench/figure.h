// One benchmark figure in the form bench/run collects:
//   figure NAME OURS PEER RATIO TARGET
// OURS and PEER carry their unit; TARGET is "<=X", ">=X" or "-" for none.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>

namespace bench {

inline void PrintFigure(const char* name, double ours, double peer, const char* unit, double ratio,
                        const char* target)
{
    std::printf("figure %s %.3f%s %.3f%s %.3f %s\n", name, ours, unit, peer, unit, ratio, target);
    std::fflush(stdout);
}

// The usual figure: our time over the peer's.
inline void PrintTimeFigure(const char* name, double oursMs, double peerMs, const char* target)
{
    PrintFigure(name, oursMs, peerMs, "ms", peerMs > 0 ? oursMs / peerMs : 0.0, target);
}

// A figure name from a case's own words: "prefix.words_joined_by_underscores".
inline std::string FigureName(const char* prefix, const char* words)
{
    std::string name = std::string(prefix) + ".";
    bool gap = false;
    for (const char* c = words; *c != 0; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)) != 0) {
            if (gap && name.back() != '.') {
                name += '_';
            }
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

}  // namespace bench
