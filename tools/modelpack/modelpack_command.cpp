/*
 * Runs the two commands on host files. Each one reads its input whole, hands the text to a parser
 * and writes bytes only after the parse has succeeded. The OBJ parser reaches its material
 * libraries through a callback around ReadText. Failures come back as false with a message in the
 * caller's string, and a failed write stops the pack command with the files before it already on
 * disk.
 */
#include "modelpack/modelpack_command.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine3d/models/pol_file.h"
#include "modelpack/model_description.h"
#include "modelpack/model_writer.h"
#include "modelpack/obj_import.h"

namespace modelpack {

namespace {

bool ReadText(const std::filesystem::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Stream errors stick, so this one check after close covers the open, the write and the final
    // flush.
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

bool PackCommand(const std::string& descriptionPath, const std::string& outputFolder, std::string& error)
{
    std::string text;
    if (!ReadText(descriptionPath, text)) {
        error = "cannot read " + descriptionPath;
        return false;
    }
    std::vector<SPackedFile> files;
    if (!PackDescription(text, files, error)) {
        return false;
    }
    std::error_code code;
    std::filesystem::create_directories(outputFolder, code);
    // A folder that exists already leaves the code clear; only a real failure sets it.
    if (code) {
        error = "cannot make the folder " + outputFolder;
        return false;
    }
    for (const SPackedFile& file : files) {
        if (!WriteBytes(std::filesystem::path(outputFolder) / file.name, file.bytes, error)) {
            return false;
        }
    }
    return true;
}

bool ObjCommand(const std::string& objPath, const std::string& polPath, std::string& error)
{
    std::string text;
    if (!ReadText(objPath, text)) {
        error = "cannot read " + objPath;
        return false;
    }
    // For a bare file name this is empty, and libraries are then looked up in the working
    // directory.
    const std::filesystem::path folder = std::filesystem::path(objPath).parent_path();
    SModel model;
    const ObjFileReader readFile = [&folder](const std::string& name, std::string& library) {
        return ReadText(folder / name, library);
    };
    if (!ImportObj(text, readFile, model, error)) {
        error = objPath + ": " + error;
        return false;
    }
    // The bytes go through the engine's own reader first, so a model it refuses leaves an existing
    // output file untouched.
    const std::vector<uint8_t> bytes = WritePol(model);
    lumboengine::CPolFile check;
    if (!check.Read(bytes.data(), bytes.size())) {
        error = objPath + ": the model would not read back";
        return false;
    }
    return WriteBytes(polPath, bytes, error);
}

}  // namespace modelpack
