// The system libraries' process-wide objects as the component list and the
// engines' start-up see them. Each create replaces its previous object.
#pragma once

#include <string>

class IMainSystem;

namespace vmlib {

bool CreateReadSkipStore();
void ReleaseReadSkipStore();
// With the program's number of messages and the save-file name prefix; false
// after its own message.
bool InitReadSkipStore(int messageCount, const std::string& saveFilePrefix);
// The main system gives the sets their clock.
bool CreatePassRegister(IMainSystem* mainSystem);
void ReleasePassRegister();
bool CreateVSFile();
void ReleaseVSFile();
bool CreateCommonSystemData();
void ReleaseCommonSystemData();
bool CreateTextFileManager();
void ReleaseTextFileManager();
// The common system data, then the read-skip store: the main window calls it
// when the game ends and before a reset.
void SaveSharedStores();
bool CreateHashMapList();
void ReleaseHashMapList();

}  // namespace vmlib
