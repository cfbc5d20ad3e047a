// Message boxes: a system box when a display exists, a test's answer otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Cancel is a single button answering kMessageBoxCancel.
enum class MessageBoxButtons { Ok, OkCancel, Cancel };

// The picture beside the text, as a box's style names it (MB_ICONQUESTION,
// MB_ICONWARNING, MB_ICONINFORMATION, MB_ICONERROR); NoIcon for a style that
// names no icon.
enum class MessageBoxIcon { NoIcon, Question, Warning, Information, Error };

// Answers, numbered as the engine's callers expect.
inline constexpr int kMessageBoxNotShown = 0;
inline constexpr int kMessageBoxOk = 1;
inline constexpr int kMessageBoxCancel = 2;

struct MessageBoxRequest {
    std::string caption;  // Shift_JIS
    std::string text;     // Shift_JIS
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    MessageBoxIcon icon = MessageBoxIcon::NoIcon;
    bool topmost = false;
    std::uint64_t owner = 0;  // the owner window's handle, 0 for none
    // Button texts (Shift_JIS); empty for the usual "OK" and "キャンセル".
    std::string okLabel;
    std::string cancelLabel;
    // The return key answers cancel (for "stop" being the safe default).
    bool cancelIsDefault = false;
};

// True when a box can be put in front of a person: not under the offscreen or
// dummy video drivers, and an X11 or Wayland display is named.
bool HasDisplay();

// Shows the box and waits for the answer. kMessageBoxNotShown when there is no
// display or the system refuses; the caller then says it as text instead.
int ShowMessageBox(const MessageBoxRequest& request);

// The buttons of a question as the engine's boxes label them (Shift_JIS), for
// okLabel and cancelLabel: yes first, on the left and the default, then no.
const std::string& QuestionYesLabel();
const std::string& QuestionNoLabel();

// Button labels mark their access key Windows' way, with "&" ("はい(&Y)"; "&&"
// for a plain "&"). For GTK the mark becomes "_" (a plain "_" doubled): the key
// works with Alt. Without access keys the mark goes, and with it a bracketed
// key such as "(&Y)" that only repeats it. Labels in UTF-8.
std::string ToMnemonicLabel(const std::string& label);
std::string WithoutMnemonic(const std::string& label);

// GTK has been started for a box: it shares the process's fontconfig caches
// to the end.
bool IsMessageBoxToolkitStarted();

// Answers every box in place of a person (tests); an empty function restores
// the real boxes.
using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxResponder(MessageBoxResponder responder);

}  // namespace platform
