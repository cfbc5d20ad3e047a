// The mouse cursor hidden and shown for four reasons: it rested, the player
// pressed a key or moved a joystick, the game's program reported input, or the
// program asked. Three switches choose the automatic reasons and are kept in
// "MouseCursorSetting.sav".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "vmlib/savedata/save_data.h"

class ITimer;

namespace ozrel {

// The cursor as the cursor object sees it; the main window answers for its own
// window.
class ICursorHost {
public:
    // Where the cursor is; false when that cannot be read.
    virtual bool GetCursorPos(int& x, int& y) = 0;
    // The window holds the focus and the point lies in its client area.
    virtual bool IsOverActiveWindow(int x, int y) = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual ~ICursorHost() = default;
};

class CMouseCursor {
public:
    static constexpr char kFileName[] = "MouseCursorSetting.sav";
    static constexpr char kTag[4] = {'Q', 'M', 'C', '\0'};
    static constexpr std::int32_t kVersion = 2;
    static constexpr std::uint32_t kInputHideDebounce = 1000;

    // The save folder's files by default.
    CMouseCursor();
    explicit CMouseCursor(common::CInterfacePtr<ISaveData> saveData);
    CMouseCursor(const CMouseCursor&) = delete;
    CMouseCursor& operator=(const CMouseCursor&) = delete;

    // Without a host nothing moves and showing goes straight to the system
    // cursor.
    void SetHost(ICursorHost* host) { host_ = host; }
    // Time reads 0 while there is no clock.
    void SetClock(ITimer* clock) { clock_ = clock; }

    // At every mouse move and timer tick of the window.
    void Update();
    // A key press in the window or joystick input.
    void OnInput();
    // The game's program reported input.
    void OnNotify();
    void SetHiddenByGame(bool hide);
    void RestartRest();
    void Show();
    void Hide();

    // The file of the three switches; a failed write tells the player.
    bool Save();
    // True when there is no file (the switches stay as they are); a file that
    // cannot be read is told to the player; a wrong tag or version, or a file
    // cut short, answers false and keeps the switches read so far.
    bool Load();
    static std::vector<std::uint8_t> Serialise(bool hideWhenResting, bool hideOnInput, bool hideOnNotify);

    bool hideWhenResting = false;
    bool hideOnInput = false;
    bool hideOnNotify = false;
    bool menuOpen = false;
    bool hiddenForRest = false;
    bool hiddenForInput = false;
    bool hiddenForNotify = false;
    bool hiddenByGame = false;
    int restDelay = 3000;

    bool IsShown() const { return shown_; }

private:
    std::uint32_t Now() const;
    bool ReadPos(int& x, int& y);

    common::CInterfacePtr<ISaveData> saveData_;
    ICursorHost* host_ = nullptr;
    ITimer* clock_ = nullptr;
    int lastX_ = -1;
    int lastY_ = -1;
    std::uint32_t restStart_ = 0;
    std::uint32_t lastInputHide_ = 0;
    bool shown_ = true;
};

}  // namespace ozrel
