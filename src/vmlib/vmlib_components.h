// The system libraries' process-wide objects as the component list and the
// engines' start-up see them. Each create replaces its previous object.
#pragma once

#include <string>

namespace vmlib {

bool CreateSystemService();
void ReleaseSystemService();
bool CreateReadSkipStore();
void ReleaseReadSkipStore();
// With the program's number of messages and the save-file name prefix; false
// after its own message.
bool InitReadSkipStore(int messageCount, const std::string& saveFilePrefix);
bool CreatePassRegister();
void ReleasePassRegister();
bool CreateVSFile();
void ReleaseVSFile();
bool CreateCommonSystemData();
void ReleaseCommonSystemData();
bool CreateHTTPDownloader();
void ReleaseHTTPDownloader();
bool CreateClipboard();
void ReleaseClipboard();
bool CreateTextFileManager();
void ReleaseTextFileManager();
bool CreateHashMapList();
void ReleaseHashMapList();

}  // namespace vmlib
