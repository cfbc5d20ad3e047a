// The "String" library's regular expressions over a 4 MiB Shift_JIS text, through
// the dispatcher, against PCRE2 called directly on the same text already in UTF-16
// with the same options, limits and no JIT; and the "Int" and "Float" formats
// through their dispatchers, with their results pushed and released as the machine
// does, against snprintf into a std::string.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Makes the unsuffixed PCRE2 names mean the 16-bit library, so it must stand before the header is
// included.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "../figure.h"
#include "base/sjis_literal.h"
#include "platform/regex_engine.h"
#include "qcfasm/program_writer.h"
#include "vm/global_page.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"
#include "vmlib/builtin/float_library.h"
#include "vmlib/builtin/int_library.h"
#include "vmlib/builtin/string_library.h"
#include "vmlib/builtin/string_regex.h"

namespace {

using ryn3vm::CObjType;
using ryn3vm::ScriptArgument;
using ryn3vm::ScriptValue;
namespace typecode = ryn3vm::typecode;

constexpr std::size_t kTextBytes = 4 << 20;
// Without UTF and UCP each 16-bit unit counts as one character, and a pattern cannot switch them
// on. "$" matches only at the very end, a reference to an unset group matches the empty string,
// "[]" is a class that matches nothing, and "\C" is refused.
constexpr std::uint32_t kCompileOptions = PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_DOLLAR_ENDONLY |
                                          PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                                          PCRE2_NEVER_BACKSLASH_C;

double Seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Best of `rounds` runs, in seconds.
template <typename Body>
double Best(int rounds, Body body)
{
    // Starts above any real run, so the first round replaces it. The minimum drops rounds that
    // other work on the machine slowed down.
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const double start = Seconds();
        body();
        best = std::min(best, Seconds() - start);
    }
    return best;
}

// Kana, kanji, words, numbers and CR LF, the same every run; the word the last
// search looks for stands once, near the end.
std::string MakeText()
{
    static const char* const kPieces[] = {"あいうえお"_sj, "かきくけこ"_sj, "漢字"_sj, "日本語"_sj,
                                          "文章"_sj,       "テスト"_sj,     "word",    "text",
                                          "の"_sj,         "を"_sj,         "、"_sj,   "。"_sj};
    std::uint32_t state = 12345;
    const auto next = [&]() {
        // The upper half is returned because the low bits of such a generator repeat after very
        // few steps.
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    std::string text;
    text.reserve(kTextBytes + 64);
    // Stops short of the target to leave room for the closing line, and the extra reserve keeps
    // the string from being reallocated as it grows.
    while (text.size() < kTextBytes - 32) {
        // Of the 16 draws, 0 to 11 pick a piece, 12 and 13 a number below 100000, 14 a line break
        // and 15 a space.
        const std::uint32_t r = next() % 16;
        if (r < 12) {
            text += kPieces[r];
        } else if (r < 14) {
            text += std::to_string(next() % 100000);
        } else if (r == 14) {
            text += "\r\n";
        } else {
            text += ' ';
        }
    }
    text += "終端語です\r\n"_sj;
    return text;
}

// Widens one byte to one unit, which is right for ASCII only; other text goes through SjisToUnits.
std::u16string Units(const char* ascii)
{
    std::u16string units;
    for (; *ascii != '\0'; ++ascii) {
        units += static_cast<char16_t>(static_cast<unsigned char>(*ascii));
    }
    return units;
}

// Owns a compiled pattern with its match data and match context. The Direct functions build one on
// each call, so the reference time includes compiling the pattern.
struct SDirect {
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;

    explicit SDirect(const std::u16string& pattern)
    {
        // Needed only while compiling: the newline rule, under which CR, LF and CR LF each end a
        // line, stays with the compiled code.
        pcre2_compile_context* compile = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(compile, PCRE2_NEWLINE_ANYCRLF);
        pcre2_set_max_pattern_length(compile, platform::kRegexMaxPatternUnits);
        pcre2_set_parens_nest_limit(compile, platform::kRegexMaxNesting);
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), kCompileOptions,
                             &error, &offset, compile);
        pcre2_compile_context_free(compile);
        // Sized from the pattern, so there is room for the offsets of all its groups. No JIT
        // compile follows, so matching runs in PCRE2's interpreter.
        data = pcre2_match_data_create_from_pattern(code, nullptr);
        context = pcre2_match_context_create(nullptr);
        // The limits come from the engine's own constants, so both sides give up on a costly
        // pattern at the same bounds.
        pcre2_set_match_limit(context, platform::kRegexMatchLimit);
        pcre2_set_depth_limit(context, platform::kRegexDepthLimit);
        pcre2_set_heap_limit(context, platform::kRegexHeapLimitKiB);
    }
    ~SDirect()
    {
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
};

// Every match's text, stepping past empty matches as the library does.
std::size_t DirectAll(const std::u16string& subject, const std::u16string& pattern)
{
    SDirect direct(pattern);
    // Each match is copied out as a string, so the reference also pays for building its results.
    std::vector<std::u16string> texts;
    PCRE2_SIZE start = 0;
    std::uint32_t options = 0;
    const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
    // The end of the subject is itself a valid start, since an empty match can stand there.
    while (start <= subject.size()) {
        const int rc =
            pcre2_match(direct.code, units, subject.size(), start, options, direct.data, direct.context);
        if (rc < 0) {
            // With no options set, a failure means nothing more is found and the search ends. With
            // them set, only the retry at an empty match's position failed, so the search moves on
            // one unit and becomes an ordinary one again.
            if (options == 0) {
                break;
            }
            options = 0;
            ++start;
            continue;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(direct.data);
        texts.emplace_back(subject, ovector[0], ovector[1] - ovector[0]);
        // After an empty match the next try must find a non-empty one at the same place, or the
        // loop would never advance. For "a*" over "ba": empty at 0, the retry fails, "a" at 1,
        // empty at 2, the retry fails and start 3 ends the loop, giving three texts.
        options = ovector[0] == ovector[1] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
        start = ovector[1];
    }
    return texts.size();
}

std::size_t DirectReplace(const std::u16string& subject, const std::u16string& pattern,
                          const std::u16string& format)
{
    SDirect direct(pattern);
    // Each number gains only its two brackets, so twice the subject's length is ample for this
    // text and format.
    std::u16string out(subject.size() * 2, u'\0');
    // Goes in as the buffer's capacity in units and comes back as the length written, without the
    // closing zero.
    PCRE2_SIZE length = out.size();
    pcre2_substitute(direct.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                     PCRE2_SUBSTITUTE_GLOBAL, direct.data, direct.context,
                     reinterpret_cast<PCRE2_SPTR>(format.data()), format.size(),
                     reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    out.resize(length);
    return out.size();
}

// Stops at the first match. Any negative code, whether no match or an error, counts as not found.
bool DirectSearch(const std::u16string& subject, const std::u16string& pattern)
{
    SDirect direct(pattern);
    return pcre2_match(direct.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                       direct.data, direct.context) >= 0;
}

// Takes both times in seconds and multiplies them by the scale for display: 1e3 gives
// milliseconds, and 1e9 / kFormats gives nanoseconds per call, so 0.25 s for a million calls shows
// as 250 ns. The ratio needs no scale. The result is printed once as a readable line and once as a
// figure.
void Line(const char* what, double ours, double reference, const char* unit, double scale)
{
    std::printf("%-40s ours %9.2f %s  reference %9.2f %s  ratio %.2f\n", what, ours * scale, unit,
                reference * scale, unit, ours / reference);
    bench::PrintFigure(bench::FigureName("string", what).c_str(), ours * scale, reference * scale, unit,
                       ours / reference, "-");
}

}  // namespace

// An argument runs only the cases whose name starts with it (for profiling one).
int main(int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    // With no argument the prefix is empty and every case runs; "regex" runs the three regex cases
    // and "format" the two others.
    const auto wanted = [&](const char* name) { return std::string_view(name).starts_with(only); };
    // The smallest program that serves: one int global in one group, written and loaded in memory.
    // It gives the page table an image to work from and the format cases a global page to keep
    // their numbers in.
    qcfasm::CProgramWriter writer;
    ryn3vm::GlobalDesc global;
    global.name = "n";
    global.type = CObjType(typecode::kInt);
    global.group = writer.AddGroup("g");
    writer.AddGlobal(std::move(global));
    const std::vector<std::uint8_t> bytes = writer.Build();
    ryn3vm::CProgramImage image;
    if (!image.LoadProgram(bytes.data(), bytes.size(), "bench.qcf")) {
        std::fprintf(stderr, "the benchmark program did not load\n");
        return 1;
    }
    ryn3vm::CPageTable table(&image, nullptr);
    // The dispatchers take no table argument, so this one is made current before any call and
    // taken away again at the end, while it still exists.
    ryn3vm::SetCurrentPageTable(&table);
    const int globals = table.CreateGlobalPage();
    table.SetGlobalPageNumber(globals);
    table.GetGlobalPage(globals)->AttachDeclarations(ryn3vm::CDeclarations(&image.GetGlobals()));
    // The format cases use slots 0 and 1 of this block.
    table.GetGlobalPage(globals)->GetBlock().Resize(16);

    const std::string text = MakeText();
    // Converted once, outside the timed bodies, so the reference never pays for the conversion.
    std::u16string subject;
    if (!vmlib::SjisToUnits(text, subject)) {
        std::fprintf(stderr, "the text is not code page 932\n");
        return 1;
    }
    // These two pages serve all rounds, and main's own references to them are released at the end.
    const int receiver = table.CreateStringPage(text);
    const int out = table.CreateArrayPage(CObjType(typecode::kString));

    // Takes a separate reference for the argument, so the one main holds is not used up by a call.
    const auto refString = [&](int page) {
        ScriptArgument argument;
        argument.descriptor = CObjType(typecode::kRefString);
        table.AddRef(page);
        argument.page = page;
        return argument;
    };
    // Makes a new string page on every call. The timed bodies call it, so that cost counts towards
    // the library's side.
    const auto string = [&](const std::string& value) {
        ScriptArgument argument;
        argument.descriptor = CObjType(typecode::kString);
        argument.page = table.CreateStringPage(value);
        return argument;
    };
    const auto refArray = [&](int page) {
        ScriptArgument argument;
        argument.descriptor = CObjType(typecode::kRefArray, -1, {CObjType(typecode::kString)});
        table.AddRef(page);
        argument.page = page;
        return argument;
    };
    // Hands back the whole result, since some functions answer with a number in its value and
    // others with a string page.
    const auto call = [&](ryn3vm::ScriptValue* (*dispatch)(ScriptValue*, int, std::vector<ScriptArgument>*),
                          int function, std::vector<ScriptArgument>& frame) {
        ScriptValue result;
        dispatch(&result, function, &frame);
        return result;
    };

    // A format's result as the machine takes it: pushed onto its value stack (which adds
    // the stack's reference) and released by the program's "PageDec" once used.
    memory::CFastIntVector stack;
    const auto formatCall =
        [&](ryn3vm::ScriptValue* (*dispatch)(ScriptValue*, int, std::vector<ScriptArgument>*),
            std::vector<ScriptArgument>& frame) {
            {
                // The inner block ends the result's life before the pop, so only the stack's
                // reference is left to deal with afterwards.
                ScriptValue result;
                dispatch(&result, 0, &frame);
                result.PushToStack(stack);
            }
            std::int32_t page = -1;
            stack.PopInto(&page, 1);
            // The length is read before the release, which may free the page.
            const auto length = static_cast<std::size_t>(table.GetStringPage(page)->GetLength());
            table.Release(page);
            return length;
        };

    // Gathers something from every run and is printed at the end, so the compiler cannot drop the
    // measured work as unused.
    std::size_t sink = 0;
    const int rounds = 7;
    if (wanted("regex 16")) {
        // The frame is built afresh inside the timed body, so each round passes new argument
        // pages, as a separate call would.
        const double ours = Best(rounds, [&] {
            std::vector<ScriptArgument> frame;
            frame.push_back(refString(receiver));
            frame.push_back(refArray(out));
            frame.push_back(string("[0-9]+"));
            sink += call(vmlib::StringDispatch, 16, frame).value;
        });
        const double reference = Best(rounds, [&] { sink += DirectAll(subject, Units("[0-9]+")); });
        Line("regex 16 [0-9]+ (all matches)", ours, reference, "ms", 1e3);
    }
    if (wanted("regex 20")) {
        const double ours = Best(rounds, [&] {
            std::vector<ScriptArgument> frame;
            frame.push_back(refString(receiver));
            frame.push_back(string("(\\d+)"));
            frame.push_back(string("[$1]"));
            // The replaced text comes back as a string page, so the page number goes into the sum.
            sink += call(vmlib::StringDispatch, 20, frame).page;
        });
        const double reference =
            Best(rounds, [&] { sink += DirectReplace(subject, Units("(\\d+)"), Units("[$1]")); });
        Line("regex 20 (\\d+) -> [$1] (replace)", ours, reference, "ms", 1e3);
    }
    if (wanted("regex 14")) {
        const std::string word = "終端語"_sj;
        std::u16string wordUnits;
        // Done outside the timing, so the reference starts from units while the library gets the
        // word as Shift_JIS bytes.
        vmlib::SjisToUnits(word, wordUnits);
        const double ours = Best(rounds, [&] {
            std::vector<ScriptArgument> frame;
            frame.push_back(refString(receiver));
            frame.push_back(string(word));
            sink += call(vmlib::StringDispatch, 14, frame).value;
        });
        const double reference = Best(rounds, [&] { sink += DirectSearch(subject, wordUnits) ? 1 : 0; });
        Line("regex 14 word near the end (search)", ours, reference, "ms", 1e3);
    }

    constexpr int kFormats = 1000000;
    // Fetched after the block was resized, because a resize may move its storage.
    std::int32_t* slots = table.GetGlobalPage(globals)->GetSlots();
    if (wanted("format Int")) {
        // As the machine calls a library: one frame kept for the call depth, resized and filled from the
        // function's declared types each call, emptied after it.
        const CObjType declared[] = {CObjType(typecode::kRefInt), CObjType(typecode::kInt)};
        std::vector<ScriptArgument> frame;
        const double ours = Best(3, [&] {
            for (int i = 0; i < kFormats; ++i) {
                // The number is passed by reference, as the global page and index 0. The largest
                // is 6999993, seven digits, so width 8 always pads: i = 5 stores 35, which the
                // reference writes as 00000035.
                slots[0] = i * 7;
                frame.resize(2);
                frame[0].descriptor = declared[0];
                // Each turn takes its own reference for the argument, before the frame is filled
                // with the page.
                table.AddRef(globals);
                frame[0].page = globals;
                frame[0].index = 0;
                frame[1].descriptor = declared[1];
                frame[1].value = 8;
                sink += formatCall(vmlib::IntDispatch, frame);
                // Empties the frame but keeps its storage, so later turns need no new allocation
                // for it.
                frame.clear();
            }
        });
        const double reference = Best(3, [&] {
            for (int i = 0; i < kFormats; ++i) {
                char buffer[64];
                const int n = std::snprintf(buffer, sizeof buffer, "%08d", i * 7);
                // Copied into a string because the library's side also has to produce a string
                // object.
                std::string text(buffer, static_cast<std::size_t>(n));
                sink += text.size();
            }
        });
        Line("format Int 0 width 8", ours, reference, "ns", 1e9 / kFormats);
    }
    if (wanted("format Float")) {
        const CObjType declared[] = {CObjType(typecode::kRefFloat), CObjType(typecode::kInt),
                                     CObjType(typecode::kInt)};
        std::vector<ScriptArgument> frame;
        const double ours = Best(3, [&] {
            for (int i = 0; i < kFormats; ++i) {
                const float value = static_cast<float>(i) * 0.37f;
                // Slots are 32-bit integers, so the float's bits are copied in unchanged. Slot 1
                // is used here, and the argument's index below must agree with it.
                std::memcpy(&slots[1], &value, sizeof value);
                frame.resize(3);
                frame[0].descriptor = declared[0];
                table.AddRef(globals);
                frame[0].page = globals;
                frame[0].index = 1;
                frame[1].descriptor = declared[1];
                // Two decimals, to match the "%.2f" of the reference: i = 3 gives 1.11.
                frame[1].value = 2;
                frame[2].descriptor = declared[2];
                frame[2].value = 0;
                sink += formatCall(vmlib::FloatDispatch, frame);
                frame.clear();
            }
        });
        const double reference = Best(3, [&] {
            for (int i = 0; i < kFormats; ++i) {
                const float value = static_cast<float>(i) * 0.37f;
                char buffer[64];
                const int n = std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
                std::string text(buffer, static_cast<std::size_t>(n));
                sink += text.size();
            }
        });
        Line("format Float 0 precision 2", ours, reference, "ns", 1e9 / kFormats);
    }
    // One bit is enough to print, as it depends on the whole sum.
    std::printf("(%zu)\n", sink & 1);
    // The pages go back first, then the table stops being current, and only after that does it
    // leave scope.
    table.Release(receiver);
    table.Release(out);
    ryn3vm::SetCurrentPageTable(nullptr);
    return 0;
}
