// The library's programs as a game ships them: assembled after the build's blocks of the 3-D and parts
// libraries, written where the test host loads its code, and run to their end on a new VM.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "engine3d/library/lumboengine_library.h"
#include "parts/library/partsengine_library.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/program_image.h"
#include "vm/tessel_vm.h"
#include "vm/vm.h"

namespace lumbolibtest {

// `folder` holds the assembler's main file; the "Check" library the program calls is `check`.
inline void RunLibraryProgram(const std::string& program, const std::filesystem::path& folder,
                              vmtest::CVMTestHost& host, ryn3vm::HllDispatcher check)
{
    const char* binary = std::getenv("VEYRA_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    std::string source = ".gameversion 100\n.callbacks\n";
    for (const char* block : {"/src/engine3d/library/generated/lumboengine.qasm",
                              "/src/parts/library/generated/partsengine.qasm"}) {
        source += ".include \"" + std::string(binary) + block + "\"\n";
    }
    source += program;
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    ASSERT_TRUE(assembler.Assemble(source, (folder / "main.qasm").string(), writer))
        << testing::PrintToString(assembler.GetErrors());
    const std::vector<std::uint8_t> code = writer.Build();
    ASSERT_TRUE(
        filesystem::WriteFileFromMemory(host.codeName, code.data(), static_cast<std::int32_t>(code.size())));
    ASSERT_TRUE(ryn3vm::CreateVM(0));
    ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine();
    vm->SetLibraryBinder([check](ryn3vm::CProgramImage& image) {
        for (int i = 0; i < image.GetLibraryCount(); ++i) {
            ryn3vm::LibraryDesc* library = image.GetLibrary(i);
            if (library->name == "LumboEngine") {
                library->dispatcher = &lumboengine::LumboEngineDispatch;
            } else if (library->name == "PartsEngine") {
                library->dispatcher = &partsengine::PartsEngineDispatch;
            } else if (library->name == "Check") {
                library->dispatcher = check;
            }
        }
        return true;
    });
    // The end of main is reported like an error.
    vm->SetErrorPresenter([](usernotice::CVMErrorDialog&, std::vector<std::string>&) { return 0; });
    ASSERT_TRUE(vm->Init(&host, &host));
    vm->Run();
}

}  // namespace lumbolibtest
