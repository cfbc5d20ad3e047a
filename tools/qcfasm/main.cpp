// qcfasm: assembles a program source into a compiled program file.
//   qcfasm [-g] [-o OUTPUT.qcf] INPUT.qasm
// -g also writes the debug information beside the output (OUTPUT.DebugA), which
// starts the engine in development mode.
#include <cstdio>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/sjis.h"
#include "platform/host_fs.h"
#include "platform/message_box.h"
#include "qcfasm/assembler.h"
#include "qcfasm/debug_info_builder.h"
#include "vm/program_image.h"

namespace {

// Returns 2 for a bad command line, so a script can tell it from the 1 that main returns when
// reading, assembling, loading or writing fails.
int Usage()
{
    std::fputs("usage: qcfasm [-g] [-o OUTPUT.qcf] INPUT.qasm\n", stderr);
    return 2;
}

// A dot counts as the start of an extension only after the last slash: "src/game.qasm" gives
// "src/game.qcf", while "src.v2/game" has no extension and gives "src.v2/game.qcf".
std::string DefaultOutput(const std::string& input)
{
    const std::size_t slash = input.find_last_of('/');
    const std::size_t dot = input.find_last_of('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? input.substr(0, dot)
                                 : input;
    return stem + ".qcf";
}

// Works from the output path, not the input, so with "-o out/a.qcf" the debug information lands in
// "out/a.DebugA".
std::string DebugInfoPath(const std::string& output)
{
    const std::size_t slash = output.find_last_of('/');
    const std::size_t dot = output.find_last_of('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? output.substr(0, dot)
                                 : output;
    return stem + ".DebugA";
}

// The source text is converted to Shift_JIS here because MakeDebugInfo stores it as given. The
// steps are chained, so an empty result from BuildDebugInfo, an unusable path or a failed write
// each give false, and no file is written for the first two.
bool WriteDebugInfo(const std::string& output, const std::string& input, const std::string& source,
                    const qcfasm::CAssembler& assembler, const qcfasm::CProgramWriter& writer)
{
    const std::size_t slash = input.find_last_of('/');
    std::string name;
    std::string text;
    common::UTF8ToSJIS(name, slash == std::string::npos ? input : input.substr(slash + 1));
    common::UTF8ToSJIS(text, source);
    const std::vector<std::uint8_t> bytes =
        qcfasm::BuildDebugInfo(qcfasm::MakeDebugInfo(assembler, writer, name, text));
    std::string path;
    return !bytes.empty() && platform::ToEnginePath(DebugInfoPath(output), path) &&
           filesystem::WriteFileFromMemory(path, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    std::string input;
    std::string output;
    bool debugInfo = false;
    // An "-o" with nothing after it fails the second test, is refused by the third for its dash,
    // and ends in the usage text. So do unknown options and a second input name. A repeated "-o"
    // replaces the earlier one.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-g") {
            debugInfo = true;
        } else if (arg == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && input.empty()) {
            input = arg;
        } else {
            return Usage();
        }
    }
    if (input.empty()) {
        return Usage();
    }
    if (output.empty()) {
        output = DefaultOutput(input);
    }
    std::string inputPath;
    std::string outputPath;
    std::vector<char> source;
    if (!platform::ToEnginePath(input, inputPath) || !filesystem::ReadFileToVector(inputPath, source)) {
        std::fprintf(stderr, "qcfasm: cannot read %s\n", input.c_str());
        return 1;
    }
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    const std::string sourceText(source.begin(), source.end());
    // Fills writer, which is used again below for the program bytes and for the debug information.
    if (!assembler.Assemble(sourceText, input, writer)) {
        for (const std::string& error : assembler.GetErrors()) {
            std::fprintf(stderr, "%s\n", error.c_str());
        }
        return 1;
    }
    // The loader judges the result before it is written; its notice is printed here instead of shown.
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
    const std::vector<std::uint8_t> bytes = writer.Build();
    ryn3vm::CProgramImage image;
    // Loads the very bytes that are written further down, so a program that is refused never
    // replaces an existing output file.
    if (!image.LoadProgram(bytes.data(), bytes.size(), input)) {
        std::string reason;
        // The loader's message is Shift_JIS and is converted to UTF-8 for the terminal. It can be
        // empty, and then a general reason is printed.
        common::SJISToUTF8(reason, image.GetLoadError());
        std::fprintf(stderr, "%s: the program does not load: %s\n", input.c_str(),
                     reason.empty() ? "malformed record" : reason.c_str());
        return 1;
    }
    if (!platform::ToEnginePath(output, outputPath) ||
        !filesystem::WriteFileFromMemory(outputPath, bytes.data(), static_cast<std::int32_t>(bytes.size()))) {
        std::fprintf(stderr, "qcfasm: cannot write %s\n", output.c_str());
        return 1;
    }
    // Comes last, so a failure here returns 1 although the program file has already been written.
    if (debugInfo && !WriteDebugInfo(output, input, sourceText, assembler, writer)) {
        std::fprintf(stderr, "qcfasm: cannot write %s\n", DebugInfoPath(output).c_str());
        return 1;
    }
    return 0;
}
