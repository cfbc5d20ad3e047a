; The controls sample: a screen of GUI controls to use with the mouse and the
; keys. A scroll bar (10) to drag, jump and step, a list box (20) of forty rows
; with its own bar, a one-line text box (30), a multi-line text box (40) of
; sixty lines and a "Quit" button (50). The wheel scrolls the list and the
; multi-line box under the cursor, whichever control has the focus. The
; program only builds the screen, shows frames and ends at the button's click.
;
; The build assembles this file after the "PartsEngine" block it generates from
; the library's function list; the other blocks below are numbered by place,
; so the functions before the last one used are declared too.
.gameversion 100
.callbacks

.library system
    .function bool ResumeSave(string key, string fileName, ref int result)
    .function void ResumeLoad(string key, string fileName)
    .function void PumpMessages()
    .function void Exit(int code)
.end

.library VosketSpriteEngine
    .function int Update()
.end

.library OzrelInputEngine
    .function bool GetCursorPos(ref int x, ref int y)
    .function bool SetCursorPos(int x, int y)
    .function bool HideCursor(bool hide)
    .function bool IsCursorHidden()
    .function void NotifyInput()
    .function void ClearWheel()
.end

.library SystemService
    .function int GetGameVersion()
    .function string GetGameName()
    .function bool IsFullScreen()
    .function bool ChangeNormalScreen()
    .function bool ChangeFullScreen()
    .function bool InitWindow()
    .function bool UpdateView()
    .function int GetScreenWidth()
    .function int GetScreenHeight()
    .function int GetViewWidth()
    .function int GetViewHeight()
    .function void SetScreenScale(float scale)
    .function float GetScreenScale()
    .function void SetViewSize(int width, int height)
.end

; One frame: the parts with their input (16 ms long), the sprite list and the
; window. The wheel's notches, read by the parts, are taken once a frame.
.function void ShowFrame()
    CallHll system, PumpMessages, 0
    Push 16
    Push 16
    Push 0
    Push 1.0
    Push 1.0
    CallHll PartsEngine, Update, 0
    CallHll OzrelInputEngine, ClearWheel, 0
    CallHll VosketSpriteEngine, Update, 0
    Pop
    CallHll SystemService, UpdateView, 0
    Pop
    Return
.end

.function void main()
    .local int i
    .local int number
    .local int code
    Push 800
    Push 600
    CallHll SystemService, SetViewSize, 0

    ; The scroll bar: 24 x 400, a hundred and ten lines of which ten show.
    Push 10
    Push 24
    Push 400
    CallHll PartsEngine, VScrollbarSetSize, 0
    Push 10
    Push 110
    CallHll PartsEngine, VScrollbarSetTotal, 0
    Push 10
    Push 10
    CallHll PartsEngine, VScrollbarSetVisible, 0
    ; Its arrows step five lines.
    Push 10
    Push 5
    CallHll PartsEngine, VScrollbarSetClickStep, 0
    Push 10
    Push 40.0
    Push 60.0
    CallHll PartsEngine, SetPos, 0

    ; The list box: 260 x 300, forty rows.
    Push 20
    Push 260
    Push 300
    CallHll PartsEngine, ListBoxSetSize, 0
    Push 20
    Push 100.0
    Push 60.0
    CallHll PartsEngine, SetPos, 0
    ; Its rows in black, 16 high.
    Push 20
    Push 0
    Push 16
    Push 0
    Push 0
    Push 0
    Push 0.0
    Push 0
    Push 0
    Push 0
    Push 0.0
    CallHll PartsEngine, ListBoxSetFont, 0
    PushLocalPageNumber
    Push 0
    Push 0
    Assign 1
    Pop
next_row:
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 40
    IntLess
    JumpIfZero rows_done
    Push 20
    NewString "Row %d"
    PushLocalPageNumber
    Push 0
    Ref 1
    StringModulus type(2, -1)
    CallHll PartsEngine, ListBoxAddItem, 0
    PushLocalPageNumber
    Push 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntPlus
    Assign 1
    Pop
    Jump next_row
rows_done:

    ; The one-line text box: 360 x 30.
    Push 30
    Push 360
    Push 30
    CallHll PartsEngine, TextBoxSetSize, 0
    Push 30
    NewString "Type here"
    CallHll PartsEngine, TextBoxSetText, 0
    Push 30
    Push 400.0
    Push 60.0
    CallHll PartsEngine, SetPos, 0

    ; The multi-line text box: 360 x 240, sixty lines.
    Push 40
    Push 360
    Push 240
    CallHll PartsEngine, MultiTextBoxSetSize, 0
    PushLocalPageNumber
    Push 0
    Push 0
    Assign 1
    Pop
next_line:
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 60
    IntLess
    JumpIfZero lines_done
    Push 40
    Push 40
    CallHll PartsEngine, MultiTextBoxGetText, 0
    NewString "Line %d of the multi-line box\n"
    PushLocalPageNumber
    Push 0
    Ref 1
    StringModulus type(2, -1)
    StringPlus
    CallHll PartsEngine, MultiTextBoxSetText, 0
    PushLocalPageNumber
    Push 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntPlus
    Assign 1
    Pop
    Jump next_line
lines_done:
    Push 40
    Push 400.0
    Push 120.0
    CallHll PartsEngine, SetPos, 0

    ; "Quit".
    Push 50
    Push 160
    Push 40
    CallHll PartsEngine, ButtonSetSize, 0
    Push 50
    NewString "Quit"
    CallHll PartsEngine, ButtonSetText, 0
    Push 50
    Push 400.0
    Push 400.0
    CallHll PartsEngine, SetPos, 0

    CallHll PartsEngine, BeginInput, 0
frame:
    CallFunc ShowFrame
message:
    CallHll PartsEngine, GetMessageCode, 0
    Push 0
    IntLess
    JumpIfNotZero frame
    PushLocalPageNumber
    Push 1
    CallHll PartsEngine, GetMessageNumber, 0
    Assign 1
    Pop
    PushLocalPageNumber
    Push 2
    CallHll PartsEngine, GetMessageCode, 0
    Assign 1
    Pop
    CallHll PartsEngine, PopMessage, 0
    ; Event code 4 is a click.
    PushLocalPageNumber
    Push 2
    Ref 1
    Push 4
    IntEqualTo
    JumpIfZero message
    PushLocalPageNumber
    Push 1
    Ref 1
    Push 50
    IntEqualTo
    JumpIfZero message
    Push 0
    CallHll system, Exit, 0
pump:
    CallHll system, PumpMessages, 0
    Jump pump
.end
