; Walks the scenario function "Start" line by line through the "ADVEngine"
; library: each message, and the name of each called function, is shown as a
; notice (console text in console mode); then the program ends itself.
.gameversion 100
.callbacks

.library system
    .function bool ResumeSave(string key, string fileName, ref int result)
    .function void ResumeLoad(string key, string fileName)
    .function void PumpMessages()
    .function void Exit(int code)
    .function void Reset()
    .function bool IsDebugMode()
    .function bool WriteResumeComments()
    .function bool ReadResumeComments()
    .function bool GlobalSave()
    .function bool GlobalLoad()
    .function bool ExistsResumeFile(string name)
    .function bool DeleteResumeFile(string name)
    .function bool CopyResumeFile(string destination, string source)
    .function void Sleep(int milliseconds)
    .function string Output(string text)
    .function string OutputLine(string text)
    .function string Error(string text)
.end

; Numbered by place, so the functions before the last one used are declared too.
.library ADVEngine
    .function void GetFunctionNames(string path, array<string> names)
    .function bool Load(string name)
    .function bool LoadFromFile(string path, string name)
    .function void Clear()
    .function bool HasIf()
    .function int GetLineCount()
    .function string GetLineText(int line)
    .function void OpenEditor(int line)
    .function int GetLineKind(int line)
    .function string GetMessage(int line)
    .function bool Nothing(int value)
    .function string GetCalledName(int line)
.end

.function void main()
    .local int line
    .local int count
    NewString "Start"
    CallHll ADVEngine, Load, 0
    JumpIfZero failed
    PushLocalPageNumber
    Push 1
    CallHll ADVEngine, GetLineCount, 0
    Assign 1
    Pop
next_line:
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    IntLess
    JumpIfZero done
    ; Kind 2: a message.
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll ADVEngine, GetLineKind, 0
    Push 2
    IntEqualTo
    JumpIfZero not_message
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll ADVEngine, GetMessage, 0
    CallHll system, Error, 0
    Pop
    Jump advance
not_message:
    ; Kind 1: a call of one of the program's functions.
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll ADVEngine, GetLineKind, 0
    Push 1
    IntEqualTo
    JumpIfZero advance
    NewString "call "
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll ADVEngine, GetCalledName, 0
    StringPlus
    CallHll system, Error, 0
    Pop
advance:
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
done:
    Push 0
    CallHll system, Exit, 0
    Jump pump
failed:
    Push 1
    CallHll system, Exit, 0
pump:
    CallHll system, PumpMessages, 0
    Jump pump
.end
