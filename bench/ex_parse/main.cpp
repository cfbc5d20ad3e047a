// Parses a generated definition text of about 5 MB (tables, trees, arrays and
// expressions), the same text doubled, and the same data in binary form.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../figure.h"
#include "base/sjis_literal.h"
#include "data/ex_binary_analyser.h"
#include "data/ex_binary_writer.h"
#include "data/ex_define_factory.h"
#include "data/ex_text_analyser.h"

namespace {

// Definitions named with the prefix, so two texts can be joined without clashes.
std::string MakeText(const std::string& prefix, std::size_t target)
{
    std::string text = "#gamename \"bench\"\nconst int " + prefix + "A, " + prefix + "B, " + prefix + "C;\n";
    // The size is checked only between blocks, so no definition is cut short and the text overruns
    // the target by less than one block.
    for (int block = 0; text.size() < target; ++block) {
        const std::string id = prefix + std::to_string(block);
        text += "// block " + id + "\n";
        // Block 2 with prefix a gives "Valuea2 = (2 * 3 + (1 << 4) - aC)", so each of these
        // expressions depends on a constant declared in the first lines of its own text.
        text += "Value" + id + " = (" + std::to_string(block) + " * 3 + (1 << 4) - " + prefix + "C)\n";
        text += "Level" + id + " = -6 db\n";
        text += "Name" + id + " = \"名前"_sj + id + "\"\n";
        text += "List" + id + " = [1, 2.5, \"x\", (4 / 2), -7, 0x10]\n";
        text += "Table" + id + " ( key int id, string name, float rate = 1.0, int flags = 0 ) {\n";
        for (int row = 0; row < 24; ++row) {
            // Row 5 reads 5, "row5", 5.25, (5 | 8): one value for each of the four columns, so the
            // defaults in the table header are not used.
            text += std::to_string(row) + ", \"row" + std::to_string(row) + "\", " + std::to_string(row) +
                    ".25, (" + std::to_string(row) + " | 8)\n";
        }
        text += "}\n";
        text += "Tree" + id + "\n";
        // The number of stars gives the depth. Nothing closes the tree: the next block's comment
        // line, or the end of the text, simply follows it.
        for (int node = 0; node < 6; ++node) {
            text += "* menu" + std::to_string(node) + "\n";
            text += "** title = \"Menu " + std::to_string(node) + "\"\n";
            text += "** size = [" + std::to_string(node) + ", " + std::to_string(node * 2) + "]\n";
            text += "** items\n*** first = 1\n*** second = 2.0\n";
        }
    }
    return text;
}

// Wall time of one call on a clock that is never set back. Whatever the callable builds and
// destroys before it returns is part of the time.
template <class F>
double Seconds(F&& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool ParseText(const std::string& text, exfile::CDefineDataFactory& set)
{
    // The analyser is constructed on this string, so the string is declared first and outlives it.
    std::string log;
    exfile::CEXTextAnalyser analyser(log);
    const bool ok =
        analyser.AnalyseBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), set, nullptr);
    if (!ok) {
        std::fprintf(stderr, "%s\n", log.c_str());
    }
    return ok;
}

}  // namespace

int main()
{
    constexpr std::size_t kSize = 5u * 1024u * 1024u;
    const std::string single = MakeText("a", kSize);
    // Both prefixes are one letter long, so the halves have equal length and the text is exactly
    // doubled. Parsing in linear time would then give a ratio of about 2.
    const std::string doubled = single + MakeText("b", kSize);
    // Parsed once outside the timing: this set supplies the binary form and the definition count,
    // and a text that does not parse ends the run early.
    exfile::CDefineDataFactory parsed;
    if (!ParseText(single, parsed)) {
        return 1;
    }
    std::vector<std::uint8_t> binary;
    if (!exfile::WriteBinary(parsed, binary)) {
        return 1;
    }
    // The three take turns, each keeping its fastest, so that a slow spell of the machine falls on all of
    // them rather than on whichever ran through it.
    const int runs = 5;
    // Larger than any real run, so the first measurement replaces it.
    double textSeconds = 1e30, doubledSeconds = 1e30, binarySeconds = 1e30;
    for (int i = 0; i < runs; ++i) {
        textSeconds = std::min(textSeconds, Seconds([&] {
                                   // A fresh factory for each run keeps definitions of an earlier
                                   // parse out of this one; building and freeing it falls inside
                                   // the time.
                                   exfile::CDefineDataFactory set;
                                   ParseText(single, set);
                               }));
        doubledSeconds = std::min(doubledSeconds, Seconds([&] {
                                      exfile::CDefineDataFactory set;
                                      ParseText(doubled, set);
                                  }));
        binarySeconds =
            std::min(binarySeconds, Seconds([&] {
                         std::string log;
                         exfile::CDefineDataFactory set;
                         exfile::CEXBinaryAnalyser(log).Analyse(set, binary.data(), binary.size());
                     }));
    }
    const double megabytes = static_cast<double>(single.size()) / (1024.0 * 1024.0);
    std::printf("text:    %.2f MB in %.3f s, %.1f MB/s (%d definitions)\n", megabytes, textSeconds,
                megabytes / textSeconds, parsed.GetCount());
    std::printf("doubled: %.3f s, ratio to single %.2f (target at most 2.2)\n", doubledSeconds,
                doubledSeconds / textSeconds);
    bench::PrintFigure("ex_parse.doubled_vs_single_text", doubledSeconds * 1e3, textSeconds * 1e3, "ms",
                       doubledSeconds / textSeconds, "<=2.2");
    // Above 1 means the binary form loads faster: 0.30 s against 0.05 s prints 6.00.
    std::printf("binary:  %zu bytes in %.3f s, text/binary %.2f\n", binary.size(), binarySeconds,
                textSeconds / binarySeconds);
    return 0;
}
