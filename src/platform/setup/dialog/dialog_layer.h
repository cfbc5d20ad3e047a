// The dialog layer of the setup programs. Dialogs are described by templates
// of numbered controls and driven by a dialog procedure (`IDialogCallback`)
// that receives the same messages and control IDs as on the system the
// programs come from. A runner shows them: GTK widgets with a display, or the
// headless runner that plays a script in place of a person.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Messages a dialog procedure receives, numbered as the system numbers them.
inline constexpr unsigned kDialogClose = 0x0010;
inline constexpr unsigned kDialogDrawItem = 0x002B;
inline constexpr unsigned kDialogInit = 0x0110;
inline constexpr unsigned kDialogCommand = 0x0111;
inline constexpr unsigned kDialogTimer = 0x0113;

// Message box answers, numbered as the system numbers them.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

enum class ControlKind {
    Label,
    Edit,
    ReadOnlyEdit,
    Button,
    CheckBox,
    RadioButton,
    GroupBox,
    ProgressBar,
    Picture
};

struct ControlTemplate {
    int id = 0;  // 0 for controls nobody addresses
    ControlKind kind = ControlKind::Label;
    std::string text;  // Shift_JIS
    // Position and size in dialog units.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct DialogTemplate {
    std::string caption;  // Shift_JIS
    int width = 0;        // dialog units
    int height = 0;
    int fontPoints = 9;
    std::vector<ControlTemplate> controls;
};

// What a dialog procedure asks of its window.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;
    virtual void SetItemText(int id, const std::string& text) = 0;
    virtual std::string GetItemText(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual bool IsChecked(int id) const = 0;
    virtual void EnableItem(int id, bool enabled) = 0;
    virtual bool IsEnabled(int id) const = 0;
    virtual void ShowItem(int id, bool visible) = 0;
    virtual bool IsVisible(int id) const = 0;
    virtual void SetProgress(int id, int position) = 0;
    virtual int GetProgress(int id) const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual std::string GetCaption() const = 0;
    virtual void SetFocusItem(int id) = 0;
    virtual void StartTimer(int id, int milliseconds) = 0;
    virtual void StopTimer(int id) = 0;
    virtual void Redraw(int id) = 0;
    // Ends the modal run with this result.
    virtual void End(int result) = 0;
};

// Handed with kDialogDrawItem: the owner-drawn control's pixels to fill,
// 32-bit B, G, R, X rows from the top.
struct DrawItemTarget {
    int id = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::uint8_t* pixels = nullptr;
};

class IDialogCallback {
public:
    virtual ~IDialogCallback() = default;
    // kDialogCommand: wParam is the control ID. kDialogTimer: wParam is the timer ID.
    // kDialogDrawItem: lParam points to a DrawItemTarget.
    virtual std::intptr_t DialogProc(DialogWindow& window, unsigned message, std::uintptr_t wParam,
                                     std::intptr_t lParam) = 0;
};

// A check box or radio button of a dialog.
struct DialogCheckButton {
    DialogWindow* window = nullptr;
    int id = 0;
    bool IsChecked() const { return window != nullptr && window->IsChecked(id); }
};

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Warning };

struct MessageRequest {
    std::string caption;  // Shift_JIS
    std::string text;     // Shift_JIS
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
};

class DialogRunner {
public:
    virtual ~DialogRunner() = default;
    // Runs the dialog until its procedure ends it; gives the result.
    virtual int RunModal(const DialogTemplate& dialog, IDialogCallback& callback, DialogWindow* owner) = 0;
    virtual int ShowMessage(DialogWindow* owner, const MessageRequest& request) = 0;
    // Folders are host paths in Shift_JIS, as the person sees them; false when cancelled.
    virtual bool BrowseFolder(DialogWindow* owner, const std::string& title, const std::string& initial,
                              std::string& chosen) = 0;
};

// The runner every setup dialog goes through (the headless one until set).
DialogRunner& GetDialogRunner();
void SetDialogRunner(DialogRunner* runner);

// One step of a script: "folder PATH", "check ID on|off", "press ID",
// "answer yes|no|ok|cancel", "wait MILLISECONDS" or "close".
struct DialogStep {
    enum class Kind { Folder, Check, Press, Answer, Wait, Close };
    Kind kind = Kind::Press;
    int id = 0;
    bool on = false;
    int answer = 0;
    int milliseconds = 0;
    std::string path;  // host path in Shift_JIS, as typed into a folder box
};

// A script of UTF-8 lines; blank lines and lines starting with '#' are skipped.
// False (with the line number) on a line it does not understand.
bool ParseDialogScript(const std::string& text, std::deque<DialogStep>& steps, int& badLine);
bool ReadDialogScript(const std::string& hostPath, std::deque<DialogStep>& steps, int& badLine);

// A window with no pixels: it keeps every control's state, for the headless
// runner and for tests that drive a dialog procedure themselves.
class HeadlessDialogWindow : public DialogWindow {
public:
    explicit HeadlessDialogWindow(const DialogTemplate& dialog);

    void SetItemText(int id, const std::string& text) override;
    std::string GetItemText(int id) const override;
    void SetChecked(int id, bool checked) override;
    bool IsChecked(int id) const override;
    void EnableItem(int id, bool enabled) override;
    bool IsEnabled(int id) const override;
    void ShowItem(int id, bool visible) override;
    bool IsVisible(int id) const override;
    void SetProgress(int id, int position) override;
    int GetProgress(int id) const override;
    void SetCaption(const std::string& caption) override;
    std::string GetCaption() const override;
    void SetFocusItem(int id) override;
    void StartTimer(int id, int milliseconds) override;
    void StopTimer(int id) override;
    void Redraw(int id) override;
    void End(int result) override;

    bool Ended() const { return ended_; }
    int Result() const { return result_; }
    int FocusItem() const { return focus_; }
    const std::map<int, int>& Timers() const { return timers_; }
    bool HasControl(int id) const { return controls_.count(id) != 0; }
    ControlKind KindOf(int id) const;
    // The first edit control's ID (the folder a "folder" step fills); 0 when none.
    int FirstEditId() const;

private:
    struct Control {
        ControlKind kind = ControlKind::Label;
        std::string text;
        bool checked = false;
        bool enabled = true;
        bool visible = true;
        int progress = 0;
    };
    std::map<int, Control> controls_;
    std::vector<int> order_;
    std::string caption_;
    std::map<int, int> timers_;  // ID -> period
    int focus_ = 0;
    bool ended_ = false;
    int result_ = 0;
};

// Plays a script in place of a person. Messages are written to standard
// error (UTF-8) and kept; a question the script does not answer gets No, a
// folder browse it does not answer is cancelled, and a dialog waiting for a
// step that never comes is closed.
class ScriptedDialogRunner : public DialogRunner {
public:
    struct Shown {
        MessageRequest request;
        int answer = 0;
    };

    explicit ScriptedDialogRunner(std::deque<DialogStep> steps = {});

    int RunModal(const DialogTemplate& dialog, IDialogCallback& callback, DialogWindow* owner) override;
    int ShowMessage(DialogWindow* owner, const MessageRequest& request) override;
    bool BrowseFolder(DialogWindow* owner, const std::string& title, const std::string& initial,
                      std::string& chosen) override;

    const std::vector<Shown>& Messages() const { return shown_; }
    // Called after every step a dialog takes, with its window (tests look inside).
    void SetObserver(std::function<void(HeadlessDialogWindow&)> observer) { observer_ = std::move(observer); }
    // Timers tick this often at most, whatever period the dialog asked for.
    void SetTimerTick(int milliseconds) { tick_ = milliseconds; }
    void SetQuiet(bool quiet) { quiet_ = quiet; }

private:
    bool ApplyStep(HeadlessDialogWindow& window, IDialogCallback& callback);

    std::deque<DialogStep> steps_;
    std::vector<Shown> shown_;
    std::function<void(HeadlessDialogWindow&)> observer_;
    int tick_ = 20;
    bool quiet_ = false;
};
