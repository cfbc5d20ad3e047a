// The scenario engine, its message log list and the "EXWriter" handle table as
// the component list and the engines' start-up see them.
#pragma once

namespace advengine {

// The message log list of "HobbinADVLogList".
bool CreateADVLogList();
void ReleaseADVLogList();
bool CreateADVEngine();
void ReleaseADVEngine();
// False after its own message.
bool InitADVEngine();

}  // namespace advengine

namespace exfile {

// Empties the "EXWriter" handle table.
void DestroyDefineDataFactories();

}  // namespace exfile
