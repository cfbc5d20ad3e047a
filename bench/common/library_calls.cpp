/*
 * Measures script library functions against Lua by running each in a loop of a million calls.
 * RunLibraryCases builds a case's program text, assembles it over the host's code file and runs it
 * on a fresh machine, then asks the caller's lua function for the other side's time. A negative
 * time stands for failure and ends the whole benchmark with 1, while 0 from lua means there is no
 * peer.
 */
#include "library_calls.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "../figure.h"
#include "base/file.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "vm/engine_callbacks.h"
#include "vm/tessel_vm.h"

using namespace sjis::literals;

namespace bench {

// Processor time of the calling thread, so time spent waiting or switched out is not counted.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string CallLoopProgram(const std::string& blocks, const std::string& call)
{
    // i is local 0. It is raised after the call and then compared, so the body runs for i 0 to
    // 999,999 and the loop ends after exactly a million calls. Anything call left on the stack
    // would pile up each time round.
    return ".callbacks\n" + blocks + ".function void main()\n    .local int i\ntop:\n" + call +
           "    PushLocalPageNumber\n    Push 0\n    VariableInc\n"
           "    PushLocalPageNumber\n    Push 0\n    Ref 1\n    Push " +
           std::to_string(kLibraryCalls) + "\n    IntLess\n    JumpIfNotZero top\n    Return\n.end\n";
}

bool AssembleProgram(const std::string& text, const std::string& output)
{
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    if (!assembler.Assemble(text, "library_calls.qasm", writer)) {
        for (const std::string& error : assembler.GetErrors()) {
            std::fprintf(stderr, "%s\n", error.c_str());
        }
        return false;
    }
    const std::vector<std::uint8_t> bytes = writer.Build();
    return filesystem::WriteFileFromMemory(output, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

double RunLibraryProgram(vmtest::CVMTestHost& host, const std::string& library,
                         ryn3vm::HllDispatcher dispatcher)
{
    double best = 1e9;
    for (int run = 0; run < kLibraryRuns; ++run) {
        ryn3vm::CreateVM(0);
        ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine();
        vm->SetLibraryBinder([&library, dispatcher](ryn3vm::CProgramImage& program) {
            for (int i = 0; i < program.GetLibraryCount(); ++i) {
                if (program.GetLibrary(i)->name == library) {
                    program.GetLibrary(i)->dispatcher = dispatcher;
                }
            }
            return true;
        });
        std::string unexpected;
        vm->SetErrorPresenter([&unexpected](usernotice::CVMErrorDialog& dialog, std::vector<std::string>&) {
            // The machine reports the normal end of main through this same dialog, so that one
            // message is let pass and any other is kept as a failure.
            if (dialog.message != "main関数の処理が終わりました"_sj) {
                unexpected = dialog.message;
            }
            return 0;
        });
        if (!vm->Init(&host, &host)) {
            return -1;
        }
        // Only Run is timed; creating and initialising the machine stay outside the figure.
        const double start = ThreadSeconds();
        vm->Run();
        best = std::min(best, ThreadSeconds() - start);
        // The presenter holds a reference to unexpected, so the machine is reset while that string
        // still exists.
        ryn3vm::GetVMHolder().Reset();
        if (!unexpected.empty()) {
            std::fprintf(stderr, "%s\n", unexpected.c_str());
            return -1;
        }
    }
    return best * 1000.0;
}

int RunLibraryCases(vmtest::CVMTestHost& host, const std::string& benchmark, const std::string& blocks,
                    const std::string& library, ryn3vm::HllDispatcher dispatcher,
                    const std::vector<SLibraryCase>& cases, const std::function<double(const char*)>& lua,
                    const char* target)
{
    // In kLibraryRounds rounds over all the cases, each side's best kept: a virtual
    // machine's processor can run at half its speed for seconds at a time, on whichever
    // side runs then, and a case's rounds lie a whole pass over the cases apart.
    std::vector<double> ours(cases.size(), -1);
    std::vector<double> peers(cases.size(), -1);
    for (int round = 0; round < kLibraryRounds; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const SLibraryCase& c = cases[i];
            // The cases share one code file, so the program is written anew for each case in each
            // round.
            if (!AssembleProgram(CallLoopProgram(blocks, c.call), host.codeName)) {
                return 1;
            }
            const double mine = RunLibraryProgram(host, library, dispatcher);
            const double peer = mine < 0 ? -1 : lua(c.lua);
            if (mine < 0 || peer < 0) {
                return 1;
            }
            // The first round has to store its value as it is, since the -1 put there at the start
            // would win every min.
            ours[i] = round == 0 ? mine : std::min(ours[i], mine);
            peers[i] = round == 0 ? peer : std::min(peers[i], peer);
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SLibraryCase& c = cases[i];
        const std::string figure = benchmark + "." + std::to_string(c.function) + "_" + c.name;
        if (peers[i] > 0) {
            std::printf("%s: %.1f ms, lua %.1f ms; calls ours/lua: %.2f\n", figure.c_str(), ours[i], peers[i],
                        ours[i] / peers[i]);
            PrintTimeFigure(figure.c_str(), ours[i], peers[i], target);
        } else {
            std::printf("%s: %.1f ms (no Lua 5.4 to compare with)\n", figure.c_str(), ours[i]);
            PrintFigure(figure.c_str(), ours[i], 0.0, "ms", 0.0, "-");
        }
    }
    return 0;
}

}  // namespace bench
