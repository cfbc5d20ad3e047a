/*
 * Gathers definition files and folders into one set and writes that set to a single output, either
 * in binary form or as text. Both entry points fill a fresh set through the same loader, test
 * whether it can be expressed in the target form, and only then touch the output file. Each step
 * that fails puts its reason in the caller's log and returns false, which ends the run.
 */
#include "exwrite/ex_write_command.h"

#include <cstdint>
#include <cstring>

#include "base/file.h"
#include "base/path_text.h"
#include "data/ex_analyser.h"
#include "data/ex_binary_format.h"
#include "data/ex_binary_writer.h"
#include "data/ex_define_factory.h"
#include "data/ex_text_writer.h"

namespace exwrite {

namespace {

// Decides by content rather than by name: the leading bytes must equal the tag, whose own size
// sets how many are read. A file that cannot be opened counts as not binary.
bool IsBinaryFile(const std::string& path)
{
    filesystem::CFile file;
    char head[sizeof(exfile::kBinaryHeadTag)] = {};
    return file.Open(path) && file.Read(head, sizeof(head)) &&
           std::memcmp(head, exfile::kBinaryHeadTag, sizeof(head)) == 0;
}

bool IsTextFile(const std::string& path)
{
    const std::string extension = common::GetExtension(path);
    return extension == "txt" || extension == "txtex";
}

// Inputs are loaded in the order given, and the first failure stops the loop, leaving the set with
// whatever was loaded before it. With binaryToo false, every input that is not a folder goes to
// the text loader, whatever its content or extension.
bool LoadInputs(const std::vector<std::string>& inputs, bool binaryToo, exfile::CDefineDataFactory& set,
                std::string& log)
{
    exfile::CEXAnalyser analyser;
    for (const std::string& input : inputs) {
        const bool folder = filesystem::FolderExists(input);
        if (!folder && !filesystem::FileExists(input)) {
            log = "no such file or folder: " + input;
            return false;
        }
        bool loaded = false;
        if (folder) {
            loaded = analyser.LoadTextFolder(set, input, nullptr);
        } else if (binaryToo && IsBinaryFile(input)) {
            // Content is tested before the extension, so a binary file named .txt is still loaded
            // as binary.
            loaded = analyser.LoadBinaryFile(set, input);
        } else if (binaryToo && !IsTextFile(input)) {
            // The loader skips such files without a word; here that would lose them.
            log = "neither definition text (.txt, .txtex) nor a binary definition file: " + input;
            return false;
        } else {
            loaded = analyser.LoadTextFile(set, input, nullptr);
        }
        if (!loaded) {
            log = analyser.TakeLog();
            return false;
        }
    }
    return true;
}

bool WriteBytes(const std::string& output, const void* data, std::size_t size, std::string& log)
{
    if (!filesystem::WriteFileFromMemory(output, data, static_cast<std::int32_t>(size))) {
        log = "cannot write " + output;
        return false;
    }
    return true;
}

}  // namespace

bool WriteDefinitions(const std::vector<std::string>& inputs, const std::string& output, std::string& log)
{
    exfile::CDefineDataFactory set;
    if (!LoadInputs(inputs, false, set, log)) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    // The bytes are built in memory first, so a table that cannot be encoded leaves the output
    // file untouched.
    if (!exfile::WriteBinary(set, bytes)) {
        log = "a table's rows differ in length";
        return false;
    }
    return WriteBytes(output, bytes.data(), bytes.size(), log);
}

bool WriteDefinitionsAsText(const std::vector<std::string>& inputs, const std::string& output,
                            std::string& log)
{
    exfile::CDefineDataFactory set;
    if (!LoadInputs(inputs, true, set, log)) {
        return false;
    }
    std::string problem;
    // This has to come before the conversion, which returns just the text and has no way to report
    // a failure.
    if (!exfile::CanWriteAsText(set, problem)) {
        log = "definition text cannot hold " + problem;
        return false;
    }
    const std::string text = exfile::WriteDefinitionsAsText(set);
    return WriteBytes(output, text.data(), text.size(), log);
}

}  // namespace exwrite
