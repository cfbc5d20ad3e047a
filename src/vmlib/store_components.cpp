// The small stores of the save folder and the text files as components: made
// and released by the component list, and saved together when the game ends.
#include "base/interface.h"
#include "vmlib/commonsystemdata/common_system_data.h"
#include "vmlib/msgskip/msg_skip.h"
#include "vmlib/passregister/pass_register.h"
#include "vmlib/textfile/text_file_library.h"
#include "vmlib/vmlib_components.h"
#include "vmlib/vsfile/vs_file.h"

namespace vmlib {

bool CreateReadSkipStore()
{
    return msgskip::CreateMsgSkip();
}

void ReleaseReadSkipStore()
{
    msgskip::DestroyMsgSkip();
}

bool InitReadSkipStore(int messageCount, const std::string& saveFilePrefix)
{
    msgskip::CMsgSkip* store = msgskip::GetMsgSkip();
    return store != nullptr && store->Init(messageCount, saveFilePrefix);
}

bool CreatePassRegister(IMainSystem* mainSystem)
{
    return passregister::CreatePassRegister(mainSystem);
}

void ReleasePassRegister()
{
    passregister::DestroyPassRegister();
}

bool CreateVSFile()
{
    return vsfile::CreateVSFile();
}

void ReleaseVSFile()
{
    vsfile::DestroyVSFile();
}

bool CreateCommonSystemData()
{
    return commonsystemdata::CreateCommonSystemData();
}

void ReleaseCommonSystemData()
{
    commonsystemdata::DestroyCommonSystemData();
}

bool CreateTextFileManager()
{
    return textfile::CreateTextFileManager();
}

void ReleaseTextFileManager()
{
    textfile::DestroyTextFileManager();
}

void SaveSharedStores()
{
    commonsystemdata::SaveCommonSystemData();
    if (msgskip::CMsgSkip* store = msgskip::GetMsgSkip()) {
        store->Save();
    }
}

}  // namespace vmlib
