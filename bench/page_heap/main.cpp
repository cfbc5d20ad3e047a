// The page heap under the load a running program puts on it: one function page per
// call, string temporaries, struct objects with member pages. Pages are recycled,
// so after the first round no page object and no number is new.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "../figure.h"
#include "base/sjis_literal.h"
#include "qcfasm/program_writer.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/string_page.h"

namespace {

using ryn3vm::CObjType;
namespace typecode = ryn3vm::typecode;

constexpr int kRounds = 2000000;

// A monotonic clock is not moved by changes to the system time, so a difference of two readings is
// a true interval. It measures elapsed time, waits included.
double Seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Builds a program image in memory with one function and one struct, enough for the page table to
// have layouts to make pages from.
bool LoadProgram(ryn3vm::CProgramImage& image)
{
    qcfasm::CProgramWriter writer;
    writer.AddEngineCallbacks();
    ryn3vm::FunctionDesc step;
    step.name = "Step";
    step.returnType = CObjType(typecode::kVoid);
    qcfasm::AddArgument(step, qcfasm::MakeVariable("n", CObjType(typecode::kInt)));
    qcfasm::AddArgument(step, qcfasm::MakeVariable("out", CObjType(typecode::kRefInt)));
    // Six strings after the two arguments make the eight variables of the function page measured
    // in main.
    for (int i = 0; i < 6; ++i) {
        qcfasm::AddLocal(step, qcfasm::MakeVariable("s" + std::to_string(i), CObjType(typecode::kString)));
    }
    // Taken before Step is added, so the count is the number Step will get; both markers must
    // carry it.
    const int number = static_cast<int>(writer.functions.size());
    writer.Emit(ryn3vm::Opcode::FunctionStart, {number});
    // Read after the start marker was emitted, so the address is that of the Return instruction.
    // It must be set before step is moved into the writer.
    step.address = writer.GetCodeSize();
    writer.Emit(ryn3vm::Opcode::Return);
    writer.Emit(ryn3vm::Opcode::FunctionEnd, {number});
    writer.AddFunction(std::move(step));
    ryn3vm::StructDesc point;
    point.name = "Point";
    point.members = {
        qcfasm::MakeVariable("x", CObjType(typecode::kInt)),
        qcfasm::MakeVariable("name", CObjType(typecode::kString)),
        qcfasm::MakeVariable("list", CObjType(typecode::kArray, -1, {CObjType(typecode::kInt)}))};
    writer.AddStruct(std::move(point));
    const std::vector<std::uint8_t> bytes = writer.Build();
    return image.LoadProgram(bytes.data(), bytes.size(), "bench.qcf");
}

template <typename Body>
void Measure(const char* what, ryn3vm::CPageTable& table, Body body)
{
    // One untimed round first, so that the pages and slots it needs already exist when the clock
    // starts.
    body();
    const double start = Seconds();
    for (int i = 0; i < kRounds; ++i) {
        body();
    }
    // Seconds for all rounds become nanoseconds for one: 0.1 s over 2,000,000 rounds is 50 ns.
    const double perRound = (Seconds() - start) / kRounds * 1e9;
    // The slot count shows whether rounds reuse their slots: a body that kept its page would raise
    // it by millions.
    std::printf("%-44s %8.1f ns   slots %d\n", what, perRound, table.GetSlotCount());
    // Nothing to set it against: the figure stands alone.
    std::printf("figure %s %.1fns - - -\n", bench::FigureName("page_heap", what).c_str(), perRound);
}

}  // namespace

int main()
{
    ryn3vm::CProgramImage image;
    if (!LoadProgram(image)) {
        std::fprintf(stderr, "the benchmark program did not load\n");
        return 1;
    }
    ryn3vm::CPageTable table(&image, nullptr);
    ryn3vm::SetCurrentPageTable(&table);
    const ryn3vm::FunctionDesc* step = image.FindFunction("Step");

    Measure("function page (8 locals), made and released", table, [&] {
        const int page = table.CreateFuncPage(step);
        table.Release(page);
    });
    Measure("string temporary of 24 bytes", table, [&] {
        const int page = table.CreateStringPage("a temporary of 24 bytes");
        table.Release(page);
    });
    Measure("struct with a string and an array member", table, [&] {
        const int page = table.CreateStructPage(0, false);
        table.Release(page);
    });
    // The sum is printed at the end, so the compiler can't drop the GetChar calls as unused.
    int sink = 0;
    const int text = table.CreateStringPage("とても長い名前の文字列"_sj);
    Measure("GetChar over a 12-character string", table,
            [&] { sink += table.GetStringPage(text)->GetChar(11); });
    std::printf("(%d)\n", sink & 1);
    // The table is a local of main, so the global pointer is cleared before the table is
    // destroyed.
    ryn3vm::SetCurrentPageTable(nullptr);
    return 0;
}
