// Which game dpclient talks to. Every game in development mode has a link of its
// own, named from its boot name; dpclient takes the socket named on its command
// line, else the link of the game folder named with --game, else the link of
// the one game that runs.
#pragma once

#include <ostream>
#include <string>

namespace dpclient {

// The link of the game whose folder (a host path) holds its "VeyraStart.ini":
// named from the boot name that file gives, read as the engine reads it. Empty
// when the file cannot be read; the engine's message then went to standard error.
std::string GameFolderLink(const std::string& folder);

// The link to use: `named` when not empty, else the game folder's (when
// `gameFolder` is not empty), else the only running game's, which is told on
// `notes`. Empty when no game runs, or several do and none was named: `notes`
// then says so and lists the running games' links.
std::string ChooseLink(const std::string& named, const std::string& gameFolder, std::ostream& notes);

}  // namespace dpclient
