// What a debugger tool reads from the engine's replies: the program data, the
// breakpoints with their conditions, the call frames, variable lists and page
// views, each cut anywhere and changed at will. The seeds are the engine's own
// payloads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "debugtools/break_point.h"
#include "debugtools/debug_file.h"
#include "debugtools/tool_messages.h"
#include "dpdebugger/debugger_link.h"
#include "qcfasm/assembler.h"
#include "qcfasm/debug_info_builder.h"
#include "seed_writer.h"

// Every reader gets the same bytes, whichever reply they came from, so each one also meets the
// payloads of the others. The results are ignored: a refusal is as good as a success, and only a
// crash or a sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> block(data, data + size);
    std::vector<dpdebugger::SSourceFile> files;
    std::vector<dpdebugger::SStructure> structures;
    std::vector<dpdebugger::SNamedEntry> functions;
    dpdebugger::ReadProgramData(block, files, structures, functions);
    std::vector<dpdebugger::SFrame> frames;
    dpdebugger::ReadFrames(block, frames);
    std::vector<dpdebugger::SVariable> variables;
    dpdebugger::ReadVariables(block, variables);
    dpdebugger::SPageImage image;
    dpdebugger::ReadPageImage(block, image);
    std::vector<dpdebugger::SBreakPoint> points;
    bool withConditions = false;
    dpdebugger::ReadBreakPoints(block, points, withConditions);
    return 0;
}

// Both payloads are built before anything is written, so a failure in assembling or loading leaves
// no partial corpus.
extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    static const char kSource[] =
        ".struct Point\n"
        "    .member int x\n"
        ".end\n"
        ".global int counter\n"
        ".global Point pt\n"
        ".callbacks\n"
        ".function void main()\n"
        "    PushGlobalPageNumber\n"
        "    Push 0\n"
        "    VariableInc\n"
        "    Return\n"
        ".end\n";
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    if (!assembler.Assemble(kSource, "seed.qasm", writer)) {
        return false;
    }
    writer.Build();
    // The debug information goes through its file form in memory, because BuildProgramData takes a
    // loaded CDebugFile.
    const std::vector<std::uint8_t> info =
        qcfasm::BuildDebugInfo(qcfasm::MakeDebugInfo(assembler, writer, "seed.qasm", kSource));
    debugfile::CDebugFile debugFile;
    dpanalysis::Payload program;
    // The order matters: the program data is built only from an image that has loaded.
    if (!debugFile.LoadImage(info.data(), info.size()) || !dpanalysis::BuildProgramData(debugFile, program)) {
        return false;
    }
    dpanalysis::CBreakPointList points;
    // The condition names the int global declared in the source above, so the list holds a
    // condition as well as a position.
    points.Add(0, "seed.qasm", 9, 0, true, "counter", 1);
    dpanalysis::Payload list;
    dpanalysis::BuildBreakPoints(points, list);
    // The breakpoint seed is written only if the program seed was.
    return fuzzharness::WriteSeed(folder, "program", program) &&
           fuzzharness::WriteSeed(folder, "breakpoints", list);
}
