// qpapack: packs files into a ".qpa" archive, lists one, or extracts one.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/sjis.h"
#include "qpapack/pack_commands.h"

namespace {

// Returns the exit code for a wrong command line, 2, so that callers can return the call itself.
// Commands that were understood but failed exit with 1.
int Usage()
{
    std::fputs(
        "usage: qpapack pack [-2|-3] [--zlb] ARCHIVE.qpa FOLDER\n"
        "       qpapack pack [-2|-3] ARCHIVE.qpa FILE...\n"
        "       qpapack list ARCHIVE.qpa\n"
        "       qpapack extract ARCHIVE.qpa FOLDER\n"
        "Archives are written in version 3 unless -2 is given. With --zlb every file\n"
        "is packed in a ZLB container as the 3-D engine reads it (QNT pictures, by\n"
        "their name or their bytes, as they are).\n",
        stderr);
    return 2;
}

// Reports a failed conversion itself, so callers only have to return 1.
bool ToEngine(const char* host, std::string& engine)
{
    if (qpapack::HostToEnginePath(host, engine)) {
        return true;
    }
    std::fprintf(stderr, "qpapack: %s has no Shift_JIS form\n", host);
    return false;
}

// Options are taken in a fixed order, the version before --zlb. With "--zlb -3 A F" the -3 is left
// among the paths, which makes three of them and ends in Usage.
int Pack(int argc, char** argv)
{
    int next = 2;
    std::uint32_t version = 3;
    if (next < argc && (std::strcmp(argv[next], "-2") == 0 || std::strcmp(argv[next], "-3") == 0)) {
        version = argv[next][1] == '2' ? 2 : 3;
        ++next;
    }
    bool zlb = false;
    if (next < argc && std::strcmp(argv[next], "--zlb") == 0) {
        zlb = true;
        ++next;
    }
    // At least the archive and one input must remain; --zlb takes exactly one input.
    if (argc - next < 2 || (zlb && argc - next != 2)) {
        return Usage();
    }
    std::string archive;
    if (!ToEngine(argv[next++], archive)) {
        return 1;
    }
    std::vector<std::string> inputs;
    for (; next < argc; ++next) {
        std::string input;
        if (!ToEngine(argv[next], input)) {
            return 1;
        }
        inputs.push_back(input);
    }
    std::string error;
    if (zlb && !filesystem::FolderExists(inputs[0])) {
        std::fprintf(stderr, "qpapack: --zlb packs a folder\n");
        return 1;
    }
    // A single input that is a folder is packed by its contents, named relative to it. With two or
    // more inputs each one is handled as a file, even if one of them is a folder.
    const bool packed = zlb ? qpapack::PackFolderZlb(inputs[0], archive, version, error)
                        : inputs.size() == 1 && filesystem::FolderExists(inputs[0])
                            ? qpapack::PackFolder(inputs[0], archive, version, error)
                            : qpapack::PackFiles(inputs, archive, version, error);
    if (!packed) {
        std::fprintf(stderr, "qpapack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int List(const char* hostArchive)
{
    std::string archive, error;
    std::vector<qpafactory::SArchiveEntry> entries;
    if (!ToEngine(hostArchive, archive)) {
        return 1;
    }
    const bool listed = qpapack::ListArchive(archive, entries, error);
    // Printed before the result is looked at, because ListArchive hands over the entries it got
    // even when it fails. A damaged archive thus shows its readable part, then the error and exit
    // code 1.
    for (const auto& entry : entries) {
        std::string name;
        common::SJISToUTF8(name, entry.name);
        std::printf("%10u %10llu %s\n", entry.size, static_cast<unsigned long long>(entry.offset),
                    name.c_str());
    }
    if (!listed) {
        std::fprintf(stderr, "qpapack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int Extract(const char* hostArchive, const char* hostFolder)
{
    std::string archive, folder;
    if (!ToEngine(hostArchive, archive) || !ToEngine(hostFolder, folder)) {
        return 1;
    }
    std::vector<std::string> problems;
    const bool extracted = qpapack::ExtractArchive(archive, folder, problems);
    // Problems do not stop the extraction, so there may be several, and entries without one have
    // still been written.
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "qpapack: %s\n", problem.c_str());
    }
    return extracted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    if (command == "pack") {
        return Pack(argc, argv);
    }
    // The argument count is part of the match: a known command with too few or too many arguments
    // falls through to Usage.
    if (command == "list" && argc == 3) {
        return List(argv[2]);
    }
    if (command == "extract" && argc == 4) {
        return Extract(argv[2], argv[3]);
    }
    return Usage();
}
