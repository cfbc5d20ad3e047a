/*
 * Settles on one socket path. A path named outright is passed on unchecked, a folder is turned
 * into a path through its settings file, and only with neither are the running games searched. The
 * first source that applies decides alone, so a folder that cannot be read never falls back to the
 * search. An empty path is the failure value throughout.
 */
#include "dpclient/game_link.h"

#include <vector>

#include "base/file.h"
#include "base/user_notice.h"
#include "mainsystem/ini_file.h"
#include "platform/codepage.h"
#include "platform/debug_socket.h"
#include "platform/host_fs.h"
#include "platform/object_name.h"

namespace dpclient {
namespace {

// A link as a person picks it: its path, and the game's boot name when its
// file name says it.
std::string Describe(const platform::RunningDebugLink& link)
{
    std::vector<std::string> facts;
    std::string name;
    // A name that does not convert to UTF-8 is left out; the path still tells the games apart.
    if (link.named && platform::SjisToUtf8(link.bootName, name)) {
        facts.push_back("boot name \"" + name + "\"");
    }
    if (link.processId != 0) {
        facts.push_back("process " + std::to_string(link.processId));
    }
    std::string text = link.path;
    // The first fact opens the bracket and later ones follow a comma: path p with name A and
    // process 12 gives p  (boot name "A", process 12), and without facts p stands alone.
    for (std::size_t i = 0; i < facts.size(); ++i) {
        text += (i == 0 ? "  (" : ", ") + facts[i];
    }
    return facts.empty() ? text : text + ")";
}

}  // namespace

std::string GameFolderLink(const std::string& folder)
{
    std::string base;
    if (!platform::ToEnginePath(folder, base)) {
        return {};
    }
    // The settings are read as the engine reads them in that folder; a fault is
    // told on standard error, never in a box.
    filesystem::SetBaseFolder(base);
    // This mode, like the base folder, is not put back on return.
    usernotice::SetConsoleMode(true);
    startup::CIniFile settings;
    if (!settings.Load(startup::CIniFile::kStartIniName)) {
        return {};
    }
    return platform::DebugLinkPath(settings.GetBootName());
}

std::string ChooseLink(const std::string& named, const std::string& gameFolder, std::ostream& notes)
{
    if (!named.empty()) {
        return named;
    }
    if (!gameFolder.empty()) {
        const std::string link = GameFolderLink(gameFolder);
        if (link.empty()) {
            notes << "cannot read the boot name in " << gameFolder << "/" << startup::CIniFile::kStartIniName
                  << "\n";
        }
        return link;
    }
    const std::vector<platform::RunningDebugLink> links = platform::FindRunningDebugLinks();
    if (links.size() == 1) {
        notes << "dpclient: the game at " << Describe(links.front()) << "\n";
        return links.front().path;
    }
    if (links.empty()) {
        notes << "no game runs in development mode (no game's link answers in "
              << platform::PrivateRuntimeFolder() << ")\n";
        return {};
    }
    notes << links.size() << " games run in development mode; name one with SOCKET or --game FOLDER:\n";
    for (const platform::RunningDebugLink& link : links) {
        notes << "  " << Describe(link) << "\n";
    }
    return {};
}

}  // namespace dpclient
