// The log tool's window: the channels on the left (number, name, size), the
// chosen channel's text on the right, followed to its end while it grows, and a
// button that clears the chosen channel in the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dptools/common/tool_app.h"
#include "dptools/log/channel_block.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkListStore GtkListStore;
typedef struct _GtkTextBuffer GtkTextBuffer;

namespace dptools {

class CLogWindow {
public:
    explicit CLogWindow(CToolApp& app);

    // Asks the engine for every channel.
    void Refresh();
    // Shows the channels the engine sent.
    void Show(const std::vector<SLogChannel>& channels);
    void ClearChosen();
    void OnChosen();

private:
    int Chosen() const;
    void ShowText(bool force);

    CToolApp& m_app;
    GtkListStore* m_store = nullptr;
    GtkWidget* m_list = nullptr;
    GtkWidget* m_text = nullptr;
    GtkTextBuffer* m_buffer = nullptr;
    GtkWidget* m_title = nullptr;
    std::vector<SLogChannel> m_channels;
    // What the text view shows: the channel and its text as the engine sent it.
    int m_shown = -1;
    std::string m_shownText;
};

}  // namespace dptools
