// The message codes and virtual-key codes the engine speaks, numbered as the
// games and tools built for the engine expect them.
#pragma once

#include <cstdint>

namespace platform {

// Window messages.
inline constexpr std::uint32_t WM_NULL = 0x0000;
inline constexpr std::uint32_t WM_CREATE = 0x0001;
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_MOVE = 0x0003;
inline constexpr std::uint32_t WM_SIZE = 0x0005;
inline constexpr std::uint32_t WM_ACTIVATE = 0x0006;
inline constexpr std::uint32_t WM_SETFOCUS = 0x0007;
inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr std::uint32_t WM_PAINT = 0x000F;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;
inline constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr std::uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
inline constexpr std::uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
inline constexpr std::uint32_t WM_IME_COMPOSITION = 0x010F;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
// wParam carries the timer id given to SetTimer, so several timers share this one code. At most
// one tick of a timer waits in the queue, so a slow reader gets fewer messages than periods
// elapsed and can't measure time by counting them.
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_MENUSELECT = 0x011F;
// The band above the client area reports through these three codes, with y counted from the band's
// top. The same numbers in WM_MOUSEMOVE mean a client position, so a handler must not mix the two.
inline constexpr std::uint32_t WM_NCMOUSEMOVE = 0x00A0;
inline constexpr std::uint32_t WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr std::uint32_t WM_NCLBUTTONUP = 0x00A2;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr std::uint32_t WM_XBUTTONDOWN = 0x020B;
inline constexpr std::uint32_t WM_XBUTTONUP = 0x020C;
inline constexpr std::uint32_t WM_DROPFILES = 0x0233;
inline constexpr std::uint32_t WM_USER = 0x0400;
// The engine's private shut-down message.
inline constexpr std::uint32_t WM_APP_SHUTDOWN = 0x7FFF;
// Messages the authoring environment and the debug tools send to the engine.
inline constexpr std::uint32_t WM_USER_MESSAGE_FIRST = 0x8A00;
// The last code belongs to the range: 0x8A00 to 0x8A03 is four messages, so a range test needs <=
// here.
inline constexpr std::uint32_t WM_USER_MESSAGE_LAST = 0x8A03;

// WM_ACTIVATE's low word.
inline constexpr std::uint32_t WA_INACTIVE = 0;
// Compare these with LowWord(wParam), not the whole wParam, since the high word may hold other
// bits.
inline constexpr std::uint32_t WA_ACTIVE = 1;
inline constexpr std::uint32_t WA_CLICKACTIVE = 2;

// WM_SIZE's wParam.
inline constexpr std::uint32_t SIZE_RESTORED = 0;
inline constexpr std::uint32_t SIZE_MINIMIZED = 1;
inline constexpr std::uint32_t SIZE_MAXIMIZED = 2;

// WM_SYSCOMMAND's wParam (after masking with 0xFFF0).
inline constexpr std::uint32_t SC_SIZE = 0xF000;
// The low four bits of wParam are not part of the command: 0xF012 & 0xFFF0 gives 0xF010, a move.
// An unmasked comparison would miss it.
inline constexpr std::uint32_t SC_MOVE = 0xF010;
inline constexpr std::uint32_t SC_MINIMIZE = 0xF020;
inline constexpr std::uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr std::uint32_t SC_CLOSE = 0xF060;
inline constexpr std::uint32_t SC_KEYMENU = 0xF100;
inline constexpr std::uint32_t SC_RESTORE = 0xF120;
inline constexpr std::uint32_t SC_SCREENSAVE = 0xF140;
inline constexpr std::uint32_t SC_MONITORPOWER = 0xF170;

// Mouse-key flags of the mouse messages' wParam.
inline constexpr std::uint32_t MK_LBUTTON = 0x0001;
// These are single bits to be combined and tested with &: left button plus Shift is 0x0005. They
// are not key codes, and the numbers clash: 0x0004 is Shift here but VK_MBUTTON among the virtual
// keys.
inline constexpr std::uint32_t MK_RBUTTON = 0x0002;
inline constexpr std::uint32_t MK_SHIFT = 0x0004;
inline constexpr std::uint32_t MK_CONTROL = 0x0008;
inline constexpr std::uint32_t MK_MBUTTON = 0x0010;

// One wheel notch.
inline constexpr int WHEEL_DELTA = 120;

// Virtual-key codes.
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_CLEAR = 0x0C;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_KANA = 0x15;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_CONVERT = 0x1C;
inline constexpr int VK_NONCONVERT = 0x1D;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_SNAPSHOT = 0x2C;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
inline constexpr int VK_APPS = 0x5D;
// The digits between are reached by adding to this code: keypad 5 is 0x60 + 5 = 0x65.
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_NUMPAD9 = 0x69;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
// 0x6C is skipped, so this is not VK_ADD + 1.
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
// Function key n is VK_F1 + n - 1: F5 is 0x74 and F24 is 0x70 + 23 = 0x87.
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F10 = 0x79;
inline constexpr int VK_F11 = 0x7A;
inline constexpr int VK_F24 = 0x87;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;
// Codes for one side of each modifier, apart from the side-neutral VK_SHIFT, VK_CONTROL and
// VK_MENU. In each pair the right key is the left key's code plus one.
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;
inline constexpr int VK_OEM_1 = 0xBA;
inline constexpr int VK_OEM_PLUS = 0xBB;
inline constexpr int VK_OEM_COMMA = 0xBC;
inline constexpr int VK_OEM_MINUS = 0xBD;
inline constexpr int VK_OEM_PERIOD = 0xBE;
inline constexpr int VK_OEM_2 = 0xBF;
inline constexpr int VK_OEM_3 = 0xC0;
inline constexpr int VK_OEM_4 = 0xDB;
inline constexpr int VK_OEM_5 = 0xDC;
inline constexpr int VK_OEM_6 = 0xDD;
inline constexpr int VK_OEM_7 = 0xDE;
inline constexpr int VK_OEM_102 = 0xE2;

// Packs two 16-bit halves the way message parameters carry them.
inline constexpr std::int64_t MakeLParam(int low, int high)
{
    // Each half is masked so that a negative low can't spill its sign bits into the high half: low
    // -1 and high 2 give 0x0002FFFF. Going through unsigned also keeps the shift well defined for
    // a negative high. The result is never negative, and a half outside 16 bits wraps silently:
    // 65536 becomes 0.
    return static_cast<std::int64_t>((static_cast<std::uint32_t>(high) & 0xFFFFu) << 16 |
                                     (static_cast<std::uint32_t>(low) & 0xFFFFu));
}
// The result is 0 to 65535, so a coordinate of -1 comes back as 65535; use SignedLowWord for
// positions. A negative lParam converts to the unsigned parameter with its low 32 bits unchanged.
inline constexpr int LowWord(std::uint64_t value)
{
    return static_cast<int>(value & 0xFFFFu);
}
inline constexpr int HighWord(std::uint64_t value)
{
    // The mask after the shift drops bits 32 and up, which a 64-bit parameter can hold.
    return static_cast<int>((value >> 16) & 0xFFFFu);
}
// The signed 16-bit halves of a coordinate pair or a wheel delta.
inline constexpr int SignedLowWord(std::uint64_t value)
{
    // Narrowing to 16 bits restores the sign: 0xFFFF becomes -1. Halves packed by MakeLParam come
    // back intact from -32768 to 32767.
    return static_cast<std::int16_t>(value & 0xFFFFu);
}
// One wheel notch towards the user has 0xFF88 in the high word, read here as -120, or
// -WHEEL_DELTA; HighWord would give 65416.
inline constexpr int SignedHighWord(std::uint64_t value)
{
    return static_cast<std::int16_t>((value >> 16) & 0xFFFFu);
}

}  // namespace platform
