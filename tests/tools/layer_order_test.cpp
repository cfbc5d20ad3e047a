// The layer order of src/: every folder includes only its own files and those of
// the layers below it, and only the platform layer includes host headers. The
// order is the list in docs/architecture.md, read from there, so the document and
// the check cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/source_path.h"

namespace {

namespace fs = std::filesystem;

// The rules CheckTree applies. A folder in the ordered list may include those before it, so its
// position is its rank, while a folder in onlyOn has no rank and follows its own list.
struct SLayerOrder {
    // Lowest first.
    std::vector<std::string> order;
    // Folders that include only the ones named (and themselves).
    std::map<std::string, std::vector<std::string>> onlyOn;

    bool Knows(const std::string& folder) const
    {
        return std::find(order.begin(), order.end(), folder) != order.end() || onlyOn.count(folder) != 0;
    }
};

// A file that cannot be opened gives an empty string, not an error. For the architecture document
// that ends in ParseLayerOrder finding no heading, which SetUp reports.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at any run of white space. Blank text gives an empty list, which the parser uses to tell
// a missing name from a good one.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    std::string word;
    while (stream >> word) {
        words.push_back(word);
    }
    return words;
}

// The indented block under "## Layer order": one folder a line, lowest first, or
// "folder: below below" for a folder that stands on the named ones only.
std::optional<SLayerOrder> ParseLayerOrder(const std::string& document)
{
    std::istringstream lines(document);
    std::string line;
    // The loop stops at the heading or at the end of the text, and the state of the stream
    // afterwards tells which. The heading must match the whole line exactly.
    while (std::getline(lines, line) && line != "## Layer order") {
    }
    if (!lines) {
        return std::nullopt;
    }
    SLayerOrder layers;
    bool inBlock = false;
    while (std::getline(lines, line)) {
        // Unindented lines before the block are skipped, but the first one after it, even an empty
        // line, ends it. Indented text further down the document is therefore not taken for
        // layers.
        if (line.rfind("    ", 0) != 0) {
            if (inBlock) {
                break;
            }
            continue;
        }
        inBlock = true;
        const std::size_t colon = line.find(':');
        // Without a colon the position is npos and substr takes the whole line. Anything but a
        // single word as the name makes the whole list unreadable, so a stray line is not quietly
        // dropped.
        const std::vector<std::string> name = Words(line.substr(0, colon));
        if (name.size() != 1) {
            return std::nullopt;
        }
        if (colon == std::string::npos) {
            layers.order.push_back(name[0]);
        } else {
            // An empty list after the colon is valid and means the folder may include only itself.
            // If a folder is given twice, the later line replaces the earlier.
            layers.onlyOn[name[0]] = Words(line.substr(colon + 1));
        }
    }
    // Lines with a colon alone do not make an order, so at least one ranked folder is needed.
    if (layers.order.empty()) {
        return std::nullopt;
    }
    return layers;
}

// SDL, OpenGL and epoxy, FreeType (also through its include macros), fontconfig,
// HarfBuzz, libcurl, GTK, X11 and POSIX.
bool IsHostHeader(const std::string& header)
{
    // These must match the whole header name, whereas kFolders below holds prefixes. The closing
    // slash there matters: "sys/" matches "sys/stat.h", while "base/sys_util.h" does not begin
    // with it.
    static const char* const kNames[] = {"ft2build.h", "hb.h", "glib.h", "unistd.h", "dlfcn.h", "pthread.h"};
    static const char* const kFolders[] = {
        "SDL2/",     "SDL3/",       "GL/",       "GLES/", "GLES2/", "GLES3/", "EGL/",  "KHR/", "epoxy/",
        "freetype/", "fontconfig/", "harfbuzz/", "curl/", "gtk/",   "gdk/",   "glib/", "X11/", "sys/"};
    const auto startsWith = [&header](std::string_view prefix) { return header.rfind(prefix, 0) == 0; };
    const bool inFolder = header.find('/') != std::string::npos;
    const bool dotH = header.size() > 2 && header.compare(header.size() - 2, 2, ".h") == 0;
    // The "SDL" and "hb-" prefixes count only for a bare name ending in ".h", so a project path
    // that begins with those letters is not caught. "FT_" stands apart because FreeType's macros
    // have neither a folder nor an ending.
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* name) { return header == name; }) ||
           std::any_of(std::begin(kFolders), std::end(kFolders), startsWith) ||
           (!inFolder && dotH && (startsWith("SDL") || startsWith("hb-"))) || startsWith("FT_");
}

// One include as written in the source. The delimiter is kept because CheckTree judges quoted
// includes by layer and the other forms only as host headers.
struct SInclude {
    // '"', '<', or 0 for a macro such as FreeType's FT_FREETYPE_H.
    char delimiter = 0;
    std::string header;
};

// The include a line makes, if any.
std::optional<SInclude> ParseInclude(const std::string& line)
{
    // The "#" must be the first character that is not blank, so an include commented out with "//"
    // is passed over.
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') {
        return std::nullopt;
    }
    // Blanks are allowed between "#" and the word, as in "#  include". A line too short for the
    // word merely compares unequal.
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) {
        return std::nullopt;
    }
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    SInclude include;
    if (line[at] == '"' || line[at] == '<') {
        // The closing mark must match the opening one. In #include "base/sjis.h" the quotes stand
        // at 9 and 21, so the name has 21 - 9 - 1 = 11 characters. An unclosed name counts as no
        // include.
        const std::size_t end = line.find(line[at] == '"' ? '"' : '>', at + 1);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        include.delimiter = line[at];
        include.header = line.substr(at + 1, end - at - 1);
        return include;
    }
    // A macro name ends at a blank or at the slash of a comment that follows it, and the delimiter
    // stays 0.
    const std::size_t end = line.find_first_of(" \t/", at);
    include.header = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return include;
}

// Every include of the tree that breaks the order, as "src/FILE:LINE: what".
std::vector<std::string> CheckTree(const fs::path& src, const SLayerOrder& layers)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".hpp" || extension == ".cpp" ||
                                        extension == ".c" || extension == ".inc")) {
            files.push_back(entry.path());
        }
    }
    // A directory iterator promises no order. Sorting makes the findings the same on each run,
    // which the planted tree's exact comparison needs.
    std::sort(files.begin(), files.end());

    std::vector<std::string> findings;
    for (const fs::path& file : files) {
        const fs::path relative = fs::relative(file, src);
        // The layer is the first part of the path alone: "setup/foyer/foyer.h" belongs to "setup".
        // A file lying directly in src gives its own name here and is reported as being in no
        // layer.
        const std::string folder = relative.begin()->string();
        const std::string where = "src/" + relative.generic_string();
        if (!layers.Knows(folder)) {
            findings.push_back(where + ": folder \"" + folder + "\" is in no layer");
            // Without a known layer there is nothing to measure the includes against, so the file
            // gives one finding and is not read.
            continue;
        }
        // For a folder that is only in onlyOn this is end(), and the comparison that uses it is
        // then not reached.
        const auto own = std::find(layers.order.begin(), layers.order.end(), folder);
        std::istringstream lines(ReadFile(file));
        std::string line;
        for (int number = 1; std::getline(lines, line); ++number) {
            const std::optional<SInclude> include = ParseInclude(line);
            if (!include) {
                continue;
            }
            const std::string at = where + ":" + std::to_string(number) + ": ";
            const std::string& header = include->header;
            // This comes before the delimiter is looked at, so host headers are found in quotes,
            // in angle brackets and as macros. The continue keeps it to one finding a line.
            if (folder != "platform" && IsHostHeader(header)) {
                findings.push_back(at + "host header <" + header + "> outside src/platform");
                continue;
            }
            // Other angle-bracket includes, such as the standard library's, and other macros
            // belong to no layer.
            if (include->delimiter != '"') {
                continue;
            }
            const std::size_t slash = header.find('/');
            if (slash == std::string::npos) {
                continue;  // beside the file itself
            }
            const std::string target = header.substr(0, slash);
            // Only the text of the include counts; the header itself need not exist.
            // "setup/foyer/other.h" passes in the planted tree for this reason.
            if (target == folder) {
                continue;
            }
            if (!layers.Knows(target)) {
                findings.push_back(at + "includes \"" + header + "\" of no layer");
                continue;
            }
            bool allowed = false;
            // The folder's own list decides even if the folder also has a place in the order, and
            // layers below the named ones are not let in through them.
            if (layers.onlyOn.count(folder) != 0) {
                const std::vector<std::string>& below = layers.onlyOn.at(folder);
                allowed = std::find(below.begin(), below.end(), target) != below.end();
            } else {
                // Iterators into the same list compare by rank. With base at 1 and vm at 2, vm may
                // include base, but base including vm gives 2 < 1, which is false. A target found
                // only in onlyOn gives end(), which is never below own, so no ranked layer can
                // include "setup".
                const auto theirs = std::find(layers.order.begin(), layers.order.end(), target);
                allowed = theirs < own;
            }
            if (!allowed) {
                findings.push_back(at + "includes \"" + header + "\" of layer " + target + ", above " +
                                   folder);
            }
        }
    }
    return findings;
}

class LayerOrder : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string document = ReadFile(testsupport::SourcePath("docs/architecture.md"));
        const std::optional<SLayerOrder> parsed = ParseLayerOrder(document);
        // A fatal failure in SetUp keeps the test body from running, so no tree is checked against
        // an empty order.
        ASSERT_TRUE(parsed.has_value()) << "docs/architecture.md has no readable \"## Layer order\" list";
        layers = *parsed;
    }

    SLayerOrder layers;
};

TEST_F(LayerOrder, TheDocumentListsTheLayersLowestFirst)
{
    // The list is repeated here in full, so a change to the document's order has to be made in
    // this test as well.
    EXPECT_EQ(layers.order,
              std::vector<std::string>({"platform", "base", "vm", "vmlib", "graphics", "data", "images",
                                        "sound", "movie", "engine3d", "parts", "debugtools", "mainsystem"}));
    EXPECT_EQ(layers.onlyOn,
              (std::map<std::string, std::vector<std::string>>{{"setup", {"platform", "base"}}}));
}

TEST_F(LayerOrder, EveryIncludeOfTheSourceTreeKeepsTheOrder)
{
    const fs::path src = testsupport::SourcePath("src");
    ASSERT_TRUE(fs::is_directory(src));
    for (const std::string& finding : CheckTree(src, layers)) {
        // Each finding is a failure of its own that does not stop the test, so one run shows all
        // of them.
        ADD_FAILURE() << finding;
    }
}

// A tree with one upward include, one host header out of place and a setup
// program reaching past the platform and base, beside includes that are fine.
TEST_F(LayerOrder, ThePlantedTreeIsReportedByFileAndLine)
{
    const fs::path src = testsupport::SourcePath("tests/tools/layer_order_fixture/src");
    ASSERT_TRUE(fs::is_directory(src));
    // The numbers are real lines of the planted files, so adding or removing a line above those
    // includes changes the result. The files under platform and vm are missing from the list
    // because their includes are allowed.
    EXPECT_EQ(CheckTree(src, layers),
              std::vector<std::string>({
                  "src/base/reaches_up.h:7: includes \"vm/machine.h\" of layer vm, above base",
                  "src/images/host_header.h:4: host header <SDL.h> outside src/platform",
                  "src/setup/foyer/foyer.h:7: includes \"vm/machine.h\" of layer vm, above setup",
              }));
}

TEST(LayerOrderHeaders, HostHeadersAreKnownByName)
{
    // The last cases guard against matching too much: "zlib.h" and "string.h" are bare names with
    // no listed prefix, and "base/sys_util.h" has "sys" only after its folder.
    const struct {
        const char* header;
        bool host;
    } cases[] = {
        {"SDL.h", true},
        {"SDL2/SDL_video.h", true},
        {"GL/gl.h", true},
        {"epoxy/gl.h", true},
        {"ft2build.h", true},
        {"FT_FREETYPE_H", true},
        {"fontconfig/fontconfig.h", true},
        {"hb.h", true},
        {"hb-ft.h", true},
        {"curl/curl.h", true},
        {"gtk/gtk.h", true},
        {"X11/Xlib.h", true},
        {"unistd.h", true},
        {"sys/stat.h", true},
        {"dlfcn.h", true},
        {"pthread.h", true},
        {"cstdint", false},
        {"zlib.h", false},
        {"base/sys_util.h", false},
        {"gtest/gtest.h", false},
        {"string.h", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsHostHeader(c.header), c.host) << c.header;
    }
}

TEST(LayerOrderHeaders, IncludeLinesAreReadInEveryForm)
{
    const struct {
        const char* line;
        char delimiter;
        const char* header;
    } cases[] = {
        {"#include \"base/sjis.h\"", '"', "base/sjis.h"},
        {"  #  include <SDL.h>  // the window", '<', "SDL.h"},
        {"#\tinclude\t\"vm/opcodes.h\"", '"', "vm/opcodes.h"},
        {"#include FT_FREETYPE_H", 0, "FT_FREETYPE_H"},
    };
    for (const auto& c : cases) {
        const std::optional<SInclude> include = ParseInclude(c.line);
        ASSERT_TRUE(include.has_value()) << c.line;
        EXPECT_EQ(include->delimiter, c.delimiter) << c.line;
        EXPECT_EQ(include->header, c.header) << c.line;
    }
    // None of these is an include: a comment, another directive that contains the word, a name
    // without its closing quote, and an empty line.
    for (const char* line :
         {"// #include \"vm/opcodes.h\"", "#define INCLUDE 1", "#include \"unclosed.h", ""}) {
        EXPECT_FALSE(ParseInclude(line).has_value()) << line;
    }
}

TEST(LayerOrderDocument, AListWithoutItsHeadingOrWithAStrayLineIsNotRead)
{
    EXPECT_FALSE(ParseLayerOrder("# Architecture\n\n    platform\n    base\n").has_value());
    // The heading is there, but "two words" is not a single folder name, so nothing of the list is
    // returned, not even "platform".
    EXPECT_FALSE(ParseLayerOrder("## Layer order\nText.\n\n    platform\n    two words\n").has_value());
    // The text between heading and block is skipped, and "More." comes after the block has ended,
    // so the indented "vm" below it must not appear in the order.
    const std::optional<SLayerOrder> read = ParseLayerOrder(
        "## Layer order\nText.\n\n    platform\n    base\n    setup: platform\n\nMore.\n    vm\n");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->order, std::vector<std::string>({"platform", "base"}));
    EXPECT_EQ(read->onlyOn.at("setup"), std::vector<std::string>({"platform"}));
}

}  // namespace
