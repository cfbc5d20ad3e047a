/*
 * Connects the parts engine's input interfaces to the main window and the input engine.
 * InstallPartsInput hands over one CPartsInputSource, which answers for the cursor, keys and wheel
 * and gives out a CPartsTextInput for text boxes. Neither class keeps input state: each call
 * fetches the engine or the window's text input afresh and falls back to false, empty text or no
 * action when it is absent. Connect() is the only method that connects the interfaces; the others
 * use what is there.
 */
#include "mainsystem/parts_input_source.h"

#include "mainsystem/component_supplier.h"
#include "mainsystem/input_engine.h"
#include "mainsystem/input_string.h"
#include "mainsystem/joystick.h"
#include "mainsystem/window_interfaces.h"
#include "parts/core/key_state.h"
#include "platform/window.h"
#include "vm/main_system_interfaces.h"

namespace mainwindow {

namespace {

// Asked each time rather than kept: a window made again would leave a kept
// pointer dangling.
IInputString* WindowTextInput()
{
    IMainSystem* provider = mainsystem::GetInterfaceProvider();
    // The cast is unchecked, so the interface ID and the type must be changed together.
    return provider != nullptr ? static_cast<IInputString*>(provider->GetInterface(IID_IInputString))
                               : nullptr;
}

// The text boxes' side of the window's text input. The composition font is
// given in game pixels: the window's text input scales it with the view.
class CPartsTextInput : public partsengine::IPartsTextInput {
public:
    void SetCompositionFont(int32_t height, const std::string& face, int32_t weight) override
    {
        // With no text input the font is dropped, not remembered, so it has to be set again once a
        // window exists. The same holds for the composition point.
        if (IInputString* text = WindowTextInput()) {
            text->SetFont(height, face, weight);
        }
    }
    void SetCompositionPoint(int32_t x, int32_t y) override
    {
        if (IInputString* text = WindowTextInput()) {
            text->SetPosition(x, y);
        }
    }
    void StartCapture() override
    {
        if (IInputString* text = WindowTextInput()) {
            text->BeginInput();
        }
    }
    void StopCapture() override
    {
        if (IInputString* text = WindowTextInput()) {
            text->EndInput();
        }
    }
    void OpenIME() override
    {
        if (IInputString* text = WindowTextInput()) {
            text->OpenIME();
        }
    }
    void CloseIME() override
    {
        if (IInputString* text = WindowTextInput()) {
            text->CloseIME();
        }
    }
    std::string GetTypedText() override
    {
        IInputString* text = WindowTextInput();
        // An empty string can mean that nothing was typed or that there is no text input; the
        // caller cannot tell which.
        return text != nullptr ? text->GetText() : std::string();
    }
    void ClearTypedText() override
    {
        if (IInputString* text = WindowTextInput()) {
            text->ClearText();
        }
    }
    bool IsComposing() override
    {
        IInputString* text = WindowTextInput();
        return text != nullptr && text->IsComposing();
    }
    bool HasCandidates() override
    {
        IInputString* text = WindowTextInput();
        // Asks the window to update its candidates at each call, so this is more than reading a
        // stored flag.
        return text != nullptr && text->UpdateCandidates();
    }
};

class CPartsInputSource : public partsengine::IPartsInput {
public:
    bool Connect() override { return ozrel::ConnectInterfaces(); }

    bool GetCursorPos(int32_t& x, int32_t& y) override
    {
        ozrel::CInputEngine* engine = ozrel::GetInputEngine();
        if (engine == nullptr || engine->inputDevice == nullptr) {
            return false;
        }
        // The point goes through locals so that x and y change only on success. A point off the
        // picture therefore leaves the caller's values alone, unlike the script's GetCursorPos.
        int px = 0, py = 0;
        if (!engine->inputDevice->GetCursorPos(&px, &py)) {
            return false;
        }
        x = px;
        y = py;
        return true;
    }

    bool IsWindowActive() override
    {
        ozrel::CInputEngine* engine = ozrel::GetInputEngine();
        return engine != nullptr && engine->windowActiveState != nullptr &&
               engine->windowActiveState->IsActive();
    }

    bool IsKeyDown(int32_t virtualKey) override
    {
        // Takes 1 to 255 and refuses 0. It neither checks that the window is active nor leaves out
        // F10 to F24, so a caller that cares must ask IsWindowActive itself.
        return virtualKey > 0 && virtualKey < 256 && (platform::GetKeyState(virtualKey) & 0x80) != 0;
    }

    bool GetWheel(int32_t& forward, int32_t& backward) override
    {
        ozrel::CInputEngine* engine = ozrel::GetInputEngine();
        // On false the two counts are not written, so the caller must not use them.
        if (engine == nullptr || engine->mouseWheel == nullptr) {
            return false;
        }
        forward = engine->mouseWheel->GetUp();
        backward = engine->mouseWheel->GetDown();
        return true;
    }

    void EnableInputMethod() override
    {
        if (IInputString* text = WindowTextInput()) {
            text->OpenIME();
        }
    }

    std::string GetInputText() override
    {
        IInputString* text = WindowTextInput();
        return text != nullptr ? text->GetText() : std::string();
    }

    partsengine::IPartsTextInput* GetTextInput() override
    {
        // Null means there is no text input at this moment. A pointer once given stays valid,
        // since textInput_ lives inside the static source, and its calls simply do nothing if the
        // window's text input goes away.
        return WindowTextInput() != nullptr ? &textInput_ : nullptr;
    }

private:
    CPartsTextInput textInput_;
};

}  // namespace

void InstallPartsInput()
{
    // Static because the parts engine is given a bare address: the object must outlast this call.
    // Installing again passes the same object.
    static CPartsInputSource source;
    partsengine::SetPartsInput(&source);
}

}  // namespace mainwindow
