// Dialogs built from a table of controls, as the engine's dialog resources
// describe them, and run modally for the game window. The dialog's own code
// receives each command (a button pressed, Escape, the close box) and decides
// when the dialog ends and what it answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class DialogControlKind {
    Label,     // static text
    Edit,      // read-only text, selectable
    List,      // a list of lines with a vertical scroll bar
    CheckBox,  // ticked and unticked by a click
    Button,
};

struct DialogControl {
    int id = 0;  // 0 for a control nobody addresses (a label)
    DialogControlKind kind = DialogControlKind::Label;
    // Placement in dialog units: four to an average character's width, eight
    // to its height.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string text;                // Shift_JIS
    std::vector<std::string> lines;  // a list's lines (Shift_JIS)
    bool multiLine = false;          // an edit of several lines; else one line that scrolls sideways
    bool enabled = true;
    bool checked = false;
    bool isDefault = false;  // the button the return key presses
};

// A control of the table: its id, kind, place and text.
DialogControl MakeControl(int id, DialogControlKind kind, int x, int y, int width, int height,
                          std::string text = {});

// What a dialog does when a control gives a command.
class ControlDialog;
using DialogCommandHandler = std::function<void(int command, ControlDialog& dialog)>;

class ControlDialog {
public:
    std::string caption;  // Shift_JIS
    int width = 0;        // dialog units
    int height = 0;
    bool closeBox = true;  // a close box in the title bar
    bool topmost = false;
    std::uint64_t owner = 0;  // the game window (0: the default owner)
    int focus = 0;            // the control that has the focus first (0: the first that takes it)
    // The command of the Escape key and of a close request.
    int cancelCommand = 2;
    std::vector<DialogControl> controls;
    DialogCommandHandler onCommand;

    DialogControl* Find(int id);
    const DialogControl* Find(int id) const;
    bool IsChecked(int id) const;

    // Ends the dialog with its answer (the dialog's own code).
    void End(int result);
    bool IsEnded() const { return ended_; }
    int Result() const { return result_; }

    // What a person does: ticks a check box, presses a button (nothing when
    // it is disabled or not there), presses Escape or asks the window to
    // close (its close box, where it has one, or the window manager's close).
    void SetChecked(int id, bool checked);
    void Press(int id);
    void PressEscape();
    void PressCloseBox();

private:
    void Command(int command);

    bool ended_ = false;
    int result_ = 0;
};

inline constexpr int kDialogNotShown = -1;

// Shows the dialog, modal for its owner, until its code ends it, and answers
// its result. kDialogNotShown when nobody can be asked (no display, or no
// toolkit to draw it with). A dialog closed some other way answers what its
// cancel command gives, 0 when that does not end it.
int RunControlDialog(ControlDialog& dialog);

// Acts in place of a person on every dialog (tests): the responder is handed
// the dialog as shown and presses its controls; a dialog it leaves open is
// not shown. An empty function restores the real dialogs.
using ControlDialogResponder = std::function<void(ControlDialog& dialog)>;
void SetControlDialogResponder(ControlDialogResponder responder);

}  // namespace platform
