// The sound viewer's window: one row per channel record of the sound engine
// (a channel of its own or a multi-channel set), with what it plays, whether
// it plays, its volume, position and length and its chain of volume groups.
#pragma once

#include <string>
#include <vector>

#include "debugtools/dp_sound.h"
#include "dptools/common/tool_app.h"

typedef struct _GtkListStore GtkListStore;
typedef struct _GtkWidget GtkWidget;

namespace dptools {

// The texts of one row, in the order of the window's columns.
std::vector<std::string> SoundRowTexts(const dpsound::SSoundStateRecord& record);

class CSoundWindow {
public:
    explicit CSoundWindow(CToolApp& app);

    void Refresh();
    void Show(const std::vector<dpsound::SSoundStateRecord>& records);

private:
    CToolApp& m_app;
    GtkListStore* m_store = nullptr;
    GtkWidget* m_list = nullptr;
};

}  // namespace dptools
