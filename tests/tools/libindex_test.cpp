#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "libindex/library_index.h"
#include "qcfasm/assembler.h"
#include "support/source_path.h"
#include "vm/library_table.h"
#include "vm/program_image.h"

namespace {

// Every library's declarations assemble and load as a program would declare
// them, with as many parameters as the table's frame check expects.
TEST(LibIndex, EveryLibraryBlockAssemblesAndKeepsItsNumbers)
{
    for (const ryn3vm::CLibraryTable* table : libindex::EngineLibraryTables()) {
        SCOPED_TRACE(table->Name());
        // Their parameters take any array, value or method; a program declares
        // them with its own concrete types, which the assembler has no spelling
        // for in general.
        if (std::string(table->Name()) == "Array" || std::string(table->Name()) == "Delegate") {
            continue;
        }
        const std::string source = table->AssemblerBlock() + ".function void main()\n    Return\n.end\n";
        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        const bool assembled = assembler.Assemble(source, "t.qasm", writer);
        for (const std::string& error : assembler.GetErrors()) {
            ADD_FAILURE() << error;
        }
        if (!assembled) {
            continue;
        }
        const auto bytes = writer.Build();
        ryn3vm::CProgramImage image;
        ASSERT_TRUE(image.LoadProgram(bytes.data(), bytes.size(), "t.qcf")) << image.GetLoadError();
        const ryn3vm::LibraryDesc* library = nullptr;
        for (int i = 0; i < image.GetLibraryCount(); ++i) {
            if (image.GetLibrary(i)->name == table->Name()) {
                library = image.GetLibrary(i);
            }
        }
        ASSERT_NE(library, nullptr);
        for (const ryn3vm::SLibraryFunction& entry : table->Functions()) {
            ASSERT_LT(static_cast<std::size_t>(entry.number), library->functions.size());
            const ryn3vm::LibraryFunctionDesc& declared =
                library->functions[static_cast<std::size_t>(entry.number)];
            EXPECT_EQ(declared.name, entry.name);
            EXPECT_EQ(declared.argumentTypes.size(),
                      ryn3vm::CLibraryTable::CountParameters(entry.declaration))
                << entry.declaration;
        }
    }
}

TEST(LibIndex, TheCommittedIndexIsCurrent)
{
    const std::filesystem::path path = testsupport::SourcePath("docs/libraries.md");
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), libindex::IndexMarkdown()) << "run: libindex > docs/libraries.md";
}

}  // namespace
