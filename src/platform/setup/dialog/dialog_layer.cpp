/*
 * Parses dialog scripts into steps and plays them against in-memory dialogs, so setup dialog
 * procedures can run with no display. RunModal builds a window from the template, sends the init
 * message, then alternates between script steps and timer ticks until the procedure calls End. A
 * procedure that opens a message or a folder browse comes back into the same runner, which looks
 * for the answer at the front of the same step queue. The order of steps in a script therefore
 * decides who consumes each one. Callers reach a runner through one global pointer, with a shared
 * headless runner behind it.
 */
#include "platform/setup/dialog/dialog_layer.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/codepage.h"
#include "platform/setup/host/setup_host.h"

namespace {

// Borrowed, not owned: whoever sets it keeps the runner alive until it is replaced or set back to
// null.
DialogRunner* g_runner = nullptr;

bool ParseId(const std::string& text, int& id)
{
    // Six digits at most, so 999999 is the largest value and std::stoi can neither overflow nor
    // throw; signs and blanks are refused.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    id = std::stoi(text);
    return true;
}

void WriteText(const std::string& caption, const std::string& text)
{
    std::string captionUtf8;
    std::string textUtf8;
    platform::SjisToUtf8(caption, captionUtf8);
    platform::SjisToUtf8(text, textUtf8);
    std::fprintf(stderr, "[%s] %s\n", captionUtf8.c_str(), textUtf8.c_str());
}

}  // namespace

DialogRunner& GetDialogRunner()
{
    // Built on the first call and kept until the program ends, so the messages it records add up
    // from one dialog to the next.
    static ScriptedDialogRunner headless;
    return g_runner != nullptr ? *g_runner : headless;
}

void SetDialogRunner(DialogRunner* runner)
{
    g_runner = runner;
}

bool ParseDialogScript(const std::string& text, std::deque<DialogStep>& steps, int& badLine)
{
    // Both outputs are reset first, so steps of an earlier script cannot mix with the new ones.
    steps.clear();
    badLine = 0;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Counts skipped lines too, so badLine matches what an editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        // For "check 1002 on", word is "check", rest is "1002 on", first is "1002" and second is
        // "on". A folder step uses rest itself, so its path may contain spaces.
        line = line.substr(start);
        std::size_t space = line.find(' ');
        std::string word = line.substr(0, space);
        std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        std::istringstream words(rest);
        std::string first;
        std::string second;
        words >> first >> second;
        DialogStep step;
        bool ok = false;
        if (word == "folder" && !rest.empty()) {
            step.kind = DialogStep::Kind::Folder;
            // The folder as the person would type it: a host path, in Shift_JIS.
            ok = platform::Utf8ToSjis(rest, step.path);
        } else if (word == "check") {
            step.kind = DialogStep::Kind::Check;
            ok = ParseId(first, step.id) && (second == "on" || second == "off");
            step.on = second == "on";
        } else if (word == "press") {
            step.kind = DialogStep::Kind::Press;
            ok = ParseId(first, step.id) && second.empty();
        } else if (word == "answer") {
            step.kind = DialogStep::Kind::Answer;
            ok = second.empty();
            if (first == "yes") {
                step.answer = kAnswerYes;
            } else if (first == "no") {
                step.answer = kAnswerNo;
            } else if (first == "ok") {
                step.answer = kAnswerOk;
            } else if (first == "cancel") {
                step.answer = kAnswerCancel;
            } else {
                ok = false;
            }
        } else if (word == "wait") {
            step.kind = DialogStep::Kind::Wait;
            // The ID parser also bounds the wait: 999999 milliseconds is the longest.
            ok = ParseId(first, step.milliseconds) && second.empty();
        } else if (word == "close" && rest.empty()) {
            step.kind = DialogStep::Kind::Close;
            ok = true;
        }
        // An unknown word leaves ok false as well. The steps already read are dropped, so a script
        // with a bad line never runs in part.
        if (!ok) {
            badLine = number;
            steps.clear();
            return false;
        }
        steps.push_back(step);
    }
    return true;
}

bool ReadDialogScript(const std::string& hostPath, std::deque<DialogStep>& steps, int& badLine)
{
    // False with badLine still 0 means the file could not be opened or was too large; a bad line
    // gives its number, counted from 1.
    badLine = 0;
    std::ifstream file(hostPath, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // A script is a handful of lines; a huge file is not one.
    if (text.str().size() > (1u << 20)) {
        return false;
    }
    return ParseDialogScript(text.str(), steps, badLine);
}

HeadlessDialogWindow::HeadlessDialogWindow(const DialogTemplate& dialog) : caption_(dialog.caption)
{
    // The controls_ map is sorted by ID, so order_ keeps the template's order for FirstEditId.
    // Controls with ID 0 get no state at all.
    for (const ControlTemplate& control : dialog.controls) {
        if (control.id == 0) {
            continue;
        }
        Control& state = controls_[control.id];
        state.kind = control.kind;
        state.text = control.text;
        order_.push_back(control.id);
    }
}

void HeadlessDialogWindow::SetItemText(int id, const std::string& text)
{
    if (auto found = controls_.find(id); found != controls_.end()) {
        found->second.text = text;
    }
}

std::string HeadlessDialogWindow::GetItemText(int id) const
{
    auto found = controls_.find(id);
    return found != controls_.end() ? found->second.text : std::string();
}

void HeadlessDialogWindow::SetChecked(int id, bool checked)
{
    auto found = controls_.find(id);
    if (found == controls_.end()) {
        return;
    }
    // Turning a radio button off selects no other, so the group can end up with none on.
    found->second.checked = checked;
    // The dialogs have one group of radio buttons each.
    if (checked && found->second.kind == ControlKind::RadioButton) {
        for (auto& [other, state] : controls_) {
            if (other != id && state.kind == ControlKind::RadioButton) {
                state.checked = false;
            }
        }
    }
}

bool HeadlessDialogWindow::IsChecked(int id) const
{
    auto found = controls_.find(id);
    return found != controls_.end() && found->second.checked;
}

void HeadlessDialogWindow::EnableItem(int id, bool enabled)
{
    if (auto found = controls_.find(id); found != controls_.end()) {
        found->second.enabled = enabled;
    }
}

bool HeadlessDialogWindow::IsEnabled(int id) const
{
    auto found = controls_.find(id);
    return found != controls_.end() && found->second.enabled;
}

void HeadlessDialogWindow::ShowItem(int id, bool visible)
{
    if (auto found = controls_.find(id); found != controls_.end()) {
        found->second.visible = visible;
    }
}

bool HeadlessDialogWindow::IsVisible(int id) const
{
    auto found = controls_.find(id);
    return found != controls_.end() && found->second.visible;
}

void HeadlessDialogWindow::SetProgress(int id, int position)
{
    if (auto found = controls_.find(id); found != controls_.end()) {
        // Clamped to 0..100: -5 is kept as 0 and 250 as 100.
        found->second.progress = position < 0 ? 0 : position > 100 ? 100 : position;
    }
}

int HeadlessDialogWindow::GetProgress(int id) const
{
    auto found = controls_.find(id);
    return found != controls_.end() ? found->second.progress : 0;
}

void HeadlessDialogWindow::SetCaption(const std::string& caption)
{
    caption_ = caption;
}

std::string HeadlessDialogWindow::GetCaption() const
{
    return caption_;
}

void HeadlessDialogWindow::SetFocusItem(int id)
{
    focus_ = id;
}

void HeadlessDialogWindow::StartTimer(int id, int milliseconds)
{
    // Only records the period; the runner's loop does the ticking. Starting a running timer again
    // replaces its period.
    timers_[id] = milliseconds;
}

void HeadlessDialogWindow::StopTimer(int id)
{
    timers_.erase(id);
}

void HeadlessDialogWindow::Redraw(int) {}

void HeadlessDialogWindow::End(int result)
{
    // Only sets the flags: RunModal sees them once the procedure has returned, and a later call
    // overrides the result.
    ended_ = true;
    result_ = result;
}

ControlKind HeadlessDialogWindow::KindOf(int id) const
{
    auto found = controls_.find(id);
    return found != controls_.end() ? found->second.kind : ControlKind::Label;
}

int HeadlessDialogWindow::FirstEditId() const
{
    // Read-only boxes do not count. Every ID in order_ was also put in controls_, so at() finds
    // it.
    for (int id : order_) {
        if (controls_.at(id).kind == ControlKind::Edit) {
            return id;
        }
    }
    return 0;
}

ScriptedDialogRunner::ScriptedDialogRunner(std::deque<DialogStep> steps) : steps_(std::move(steps)) {}

bool ScriptedDialogRunner::ApplyStep(HeadlessDialogWindow& window, IDialogCallback& callback)
{
    // An answer step is left in the queue for ShowMessage; to a dialog it counts as no step at
    // all.
    if (steps_.empty() || steps_.front().kind == DialogStep::Kind::Answer) {
        return false;
    }
    // Copied and popped before it is acted on: the procedure may open a message or another dialog
    // that takes steps from the same queue.
    DialogStep step = steps_.front();
    steps_.pop_front();
    switch (step.kind) {
        case DialogStep::Kind::Folder:
            if (int edit = window.FirstEditId(); edit != 0) {
                window.SetItemText(edit, step.path);
            }
            break;
        case DialogStep::Kind::Check:
            // A disabled or hidden control ignores the step, as it would a person's click, but the
            // step is used up all the same. The procedure gets no message for a check.
            if (window.IsEnabled(step.id) && window.IsVisible(step.id)) {
                window.SetChecked(step.id, step.on);
            }
            break;
        case DialogStep::Kind::Press:
            if (window.HasControl(step.id) && window.IsEnabled(step.id) && window.IsVisible(step.id)) {
                callback.DialogProc(window, kDialogCommand, static_cast<std::uintptr_t>(step.id), 0);
            } else if (!quiet_) {
                std::fprintf(stderr, "[script] control %d cannot be pressed now\n", step.id);
            }
            break;
        case DialogStep::Kind::Wait:
            // Runs in rounds of one tick: with the default of 20, a wait of 50 makes three rounds,
            // about 60 ms. It stops early when the procedure ends the dialog.
            for (int waited = 0; waited < step.milliseconds && !window.Ended(); waited += tick_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(tick_));
                // Iterates over a copy, because the procedure may start or stop timers while it
                // handles one.
                for (const auto& [id, period] : std::map<int, int>(window.Timers())) {
                    callback.DialogProc(window, kDialogTimer, static_cast<std::uintptr_t>(id), 0);
                }
            }
            break;
        case DialogStep::Kind::Close:
            callback.DialogProc(window, kDialogClose, 0, 0);
            break;
        case DialogStep::Kind::Answer:
            break;
    }
    return true;
}

int ScriptedDialogRunner::RunModal(const DialogTemplate& dialog, IDialogCallback& callback, DialogWindow*)
{
    HeadlessDialogWindow window(dialog);
    // The procedure may already end the dialog here; the loop below then takes no step.
    callback.DialogProc(window, kDialogInit, 0, 0);
    if (observer_) {
        observer_(window);
    }
    while (!window.Ended()) {
        if (ApplyStep(window, callback)) {
            if (observer_) {
                observer_(window);
            }
            continue;
        }
        // With no step to take, a dialog with timers is still working, so it gets ticks until it
        // ends or stops them. Each round ticks every timer once, whatever its period.
        if (!window.Timers().empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(tick_));
            for (const auto& [id, period] : std::map<int, int>(window.Timers())) {
                callback.DialogProc(window, kDialogTimer, static_cast<std::uintptr_t>(id), 0);
            }
            if (observer_) {
                observer_(window);
            }
            continue;
        }
        // Nothing left to do for this dialog: the person closes it.
        callback.DialogProc(window, kDialogClose, 0, 0);
        // A procedure that does not end the dialog on a close has it ended here with 0, so
        // RunModal still returns.
        if (!window.Ended()) {
            window.End(0);
        }
    }
    return window.Result();
}

int ScriptedDialogRunner::ShowMessage(DialogWindow*, const MessageRequest& request)
{
    // The answers when the script has none that fits: No for a question, OK otherwise.
    int answer = request.buttons == MessageButtons::YesNo ? kAnswerNo : kAnswerOk;
    if (!steps_.empty() && steps_.front().kind == DialogStep::Kind::Answer) {
        int scripted = steps_.front().answer;
        bool fits = request.buttons == MessageButtons::YesNo
                        ? (scripted == kAnswerYes || scripted == kAnswerNo)
                        : scripted == kAnswerOk;
        // A yes or no that is waiting while an OK box is shown stays queued for a later question.
        if (fits) {
            answer = scripted;
            steps_.pop_front();
        }
    }
    if (!quiet_) {
        WriteText(request.caption, request.text);
    }
    shown_.push_back({request, answer});
    return answer;
}

bool ScriptedDialogRunner::BrowseFolder(DialogWindow*, const std::string&, const std::string&,
                                        std::string& chosen)
{
    // The same step kind fills a dialog's edit box in ApplyStep. A press is popped before the
    // procedure runs, so a "folder" written right after the press of a browse button is at the
    // front here and becomes the browse result. On false, chosen is left alone.
    if (!steps_.empty() && steps_.front().kind == DialogStep::Kind::Folder) {
        chosen = steps_.front().path;
        steps_.pop_front();
        return true;
    }
    return false;
}
