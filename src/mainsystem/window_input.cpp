/*
 * Passes window messages on to the text input, the joysticks and the shared mouse cursor, and
 * answers interface requests for them. The cursor is held only between ConnectInput and
 * ReleaseCursor; outside that span the cursor branches do nothing and its configuration calls
 * return false. Because the cursor object can outlive this one, it must lose its pointers to the
 * host and the clock before it is let go.
 */
#include "mainsystem/window_input.h"

#include "mainsystem/input_engine.h"
#include "platform/mouse_cursor.h"
#include "platform/window_messages.h"

namespace mainwindow {

using namespace platform;

CWindowInput::CWindowInput(platform::Window& window, IDisableScreensaver* screensaver)
    : window_(window), joystick_(new ozrel::CJoystick(screensaver))
{
}

CWindowInput::~CWindowInput()
{
    OnDestroy();
    // A cursor still held here did not go through ReleaseCursor; it is shown and detached, but its
    // switches are not saved.
    if (cursor_) {
        cursor_->Show();
        // The input engine may keep the cursor object after the window.
        cursor_->SetHost(nullptr);
        cursor_->SetClock(nullptr);
    }
    cursor_.reset();
}

void CWindowInput::OnCreate(bool useJoypad)
{
    if (joystick_) {
        joystick_->SetEnabled(useJoypad);
        // Without joysticks the game goes on.
        joystick_->Init();
    }
}

void CWindowInput::ConnectInput(ITimer* clock)
{
    // This may be null; the joysticks then get a null cursor too, and the rest of the input works
    // without one.
    cursor_ = ozrel::GetMouseCursor();
    if (cursor_) {
        cursor_->SetHost(&host_);
        cursor_->Load();
        cursor_->SetClock(clock);
    }
    if (joystick_) {
        joystick_->SetMouseCursor(cursor_);
    }
}

void CWindowInput::ReleaseCursor()
{
    // A repeated call ends here, since the first one emptied cursor_.
    if (!cursor_) {
        return;
    }
    cursor_->Save();
    // The kept object could otherwise carry the ending game's hiding into the next run.
    cursor_->SetHiddenByGame(false);
    cursor_->Show();
    // The clock belongs to a run that is ending, and the input engine may keep
    // the object after the window.
    cursor_->SetClock(nullptr);
    cursor_->SetHost(nullptr);
    if (joystick_) {
        joystick_->SetMouseCursor(nullptr);
    }
    cursor_.reset();
}

// The joystick object itself stays, so GetInterface can still hand it out after this.
void CWindowInput::OnDestroy()
{
    if (joystick_) {
        joystick_->Shutdown();
        joystick_->SetMouseCursor(nullptr);
    }
}

void CWindowInput::OnMessage(const platform::Message& message, bool menuOpen)
{
    // Set before the switch, so that an Update caused by this same message already sees the menu's
    // state.
    if (cursor_) {
        cursor_->menuOpen = menuOpen;
    }
    switch (message.message) {
        case WM_CHAR:
            // Only the low byte goes on: a wParam of 0x182 would arrive as 0x82.
            inputString_.AddCharacter(static_cast<unsigned char>(message.wParam));
            break;
        case WM_IME_STARTCOMPOSITION:
            inputString_.SetComposing(true);
            break;
        case WM_IME_COMPOSITION:
            inputString_.TakeComposition();
            break;
        case WM_IME_ENDCOMPOSITION:
            inputString_.SetComposing(false);
            break;
        case WM_KEYDOWN: {
            const int key = static_cast<int>(message.wParam);
            int x = 0;
            int y = 0;
            // Mouse buttons have key codes of their own and are left out, so only real keys count
            // as input, and only while the pointer is over this window in the foreground.
            if (cursor_ && key != VK_LBUTTON && key != VK_RBUTTON && key != VK_MBUTTON &&
                window_.GetCursorPos(x, y) && host_.IsOverActiveWindow(x, y)) {
                cursor_->OnInput();
            }
            break;
        }
        // Timer ticks update the cursor as well, because a mouse at rest sends no move messages.
        case WM_MOUSEMOVE:
        case WM_TIMER:
            if (cursor_) {
                cursor_->Update();
            }
            break;
        case WM_ACTIVATE:
            if (joystick_) {
                // The high word carries the minimised state, so the low word alone decides;
                // activation by click or by other means both count as active.
                joystick_->SetActive(LowWord(message.wParam) != WA_INACTIVE);
            }
            break;
        default:
            break;
    }
}

void CWindowInput::SetViewPlacement(int x, int y, float scaleX, float scaleY)
{
    inputString_.SetViewPlacement(x, y, scaleX, scaleY);
}

void* CWindowInput::GetInterface(const common::InterfaceId& id)
{
    // The text input and the two cursor interfaces are members of this object: no reference is
    // added, and the pointers end with it.
    if (id == IID_IInputString) {
        return static_cast<IInputString*>(&inputString_);
    }
    if (id == IID_IMouseCursorConfig) {
        return static_cast<IMouseCursorConfig*>(&config_);
    }
    if (id == IID_IHideMouseCursorByGame) {
        return static_cast<IHideMouseCursorByGame*>(&hideByGame_);
    }
    if (id == IID_IJoystick && joystick_) {
        joystick_->AddRef();
        return static_cast<IJoystick*>(joystick_.Get());
    }
    return nullptr;
}

bool CWindowInput::CCursorHost::GetCursorPos(int& x, int& y)
{
    return window_.GetCursorPos(x, y);
}

// The far edges are outside: in a 640 x 480 client area (639, 479) counts as over the window and
// (640, 0) does not.
bool CWindowInput::CCursorHost::IsOverActiveWindow(int x, int y)
{
    int width = 0;
    int height = 0;
    return window_.IsForeground() && window_.GetClientSize(width, height) && x >= 0 && y >= 0 && x < width &&
           y < height;
}

void CWindowInput::CCursorHost::ShowCursor(bool show)
{
    platform::ShowMouseCursor(show);
}

// Any non-zero value switches on. False means that no cursor is connected or the type is unknown;
// setting the state already in force succeeds and changes nothing.
bool CWindowInput::CCursorConfig::Set(int type, int value)
{
    ozrel::CMouseCursor* cursor = owner_.cursor_.get();
    if (cursor == nullptr) {
        return false;
    }
    const bool on = value != 0;
    switch (type) {
        case 0:
            // Only a real change restarts the resting time, so a program may repeat the call
            // without delaying the hiding.
            if (cursor->hideWhenResting != on) {
                if (on) {
                    cursor->RestartRest();
                } else {
                    // Switching off brings back a cursor hidden by resting, but the game's own
                    // hiding takes precedence.
                    if (!cursor->hiddenByGame) {
                        cursor->Show();
                    }
                    cursor->RestartRest();
                }
                cursor->hideWhenResting = on;
            }
            return true;
        case 1:
            if (cursor->hideOnInput != on) {
                // The hiding this switch caused ends with it; otherwise the flag would stay set
                // after its reason is gone.
                if (!on && cursor->hiddenForInput) {
                    cursor->hiddenForInput = false;
                    if (!cursor->hiddenByGame) {
                        cursor->Show();
                    }
                }
                cursor->hideOnInput = on;
            }
            return true;
        case 2:
            if (cursor->hideOnNotify != on) {
                // As for type 1, but for a hiding caused by a notification.
                if (!on && cursor->hiddenForNotify) {
                    cursor->hiddenForNotify = false;
                    if (!cursor->hiddenByGame) {
                        cursor->Show();
                    }
                }
                cursor->hideOnNotify = on;
            }
            return true;
        default:
            return false;
    }
}

bool CWindowInput::CCursorConfig::Get(int type, int* value)
{
    ozrel::CMouseCursor* cursor = owner_.cursor_.get();
    // On failure the caller's value is left untouched.
    if (cursor == nullptr || value == nullptr) {
        return false;
    }
    switch (type) {
        case 0:
            *value = cursor->hideWhenResting ? 1 : 0;
            return true;
        case 1:
            *value = cursor->hideOnInput ? 1 : 0;
            return true;
        case 2:
            *value = cursor->hideOnNotify ? 1 : 0;
            return true;
        default:
            return false;
    }
}

// Without a cursor the request is dropped, not remembered for a later ConnectInput.
void CWindowInput::CHideByGame::Hide(bool hide)
{
    if (owner_.cursor_) {
        owner_.cursor_->SetHiddenByGame(hide);
    }
}

bool CWindowInput::CHideByGame::IsHidden()
{
    // Reports only the game's own request, not a hiding for rest, input or notification.
    return owner_.cursor_ && owner_.cursor_->hiddenByGame;
}

}  // namespace mainwindow
