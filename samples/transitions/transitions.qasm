; Runs every screen transition type from 1 to 60 in turn through the
; "VosketSpriteEngine" library, each over 30 frames with the progress going
; from 0 to 1; the one type the engine refuses (53) is passed over. The program
; ends itself with 0, or with 1 as soon as another type does not start or end.
.gameversion 100
.callbacks

; Numbered by place, so the functions before the last one used are declared too.
.library system
    .function bool ResumeSave(string key, string fileName, ref int result)
    .function void ResumeLoad(string key, string fileName)
    .function void PumpMessages()
    .function void Exit(int code)
.end

.library VosketSpriteEngine
    .function int Update()
    .function float GetFPS()
    .function bool StartTransition(int type)
    .function bool SetTransitionProgress(float progress)
    .function bool EndTransition()
.end

.library SystemService
    .function int GetGameVersion()
    .function string GetGameName()
    .function bool IsFullScreen()
    .function bool ChangeNormalScreen()
    .function bool ChangeFullScreen()
    .function bool InitWindow()
    .function bool UpdateView()
.end

.function void main()
    .local int type
    .local int frame
    PushLocalPageNumber
    Push 0
    Push 1
    Assign 1
    Pop
next_type:
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 61
    IntLess
    JumpIfZero done
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll VosketSpriteEngine, StartTransition, 0
    JumpIfNotZero started
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 53
    IntEqualTo
    JumpIfZero failed
    Jump advance_type
started:
    PushLocalPageNumber
    Push 1
    Push 0
    Assign 1
    Pop
next_frame:
    PushLocalPageNumber
    Push 1
    Ref 1
    Push 31
    IntLess
    JumpIfZero end_type
    CallHll system, PumpMessages, 0
    ; progress = frame / 30
    PushLocalPageNumber
    Push 1
    Ref 1
    IntToFloat
    Push 30.0
    FloatDivides
    CallHll VosketSpriteEngine, SetTransitionProgress, 0
    Pop
    CallHll SystemService, UpdateView, 0
    Pop
    PushLocalPageNumber
    Push 1
    PushLocalPageNumber
    Push 1
    Ref 1
    Push 1
    IntPlus
    Assign 1
    Pop
    Jump next_frame
end_type:
    CallHll VosketSpriteEngine, EndTransition, 0
    JumpIfZero failed
advance_type:
    PushLocalPageNumber
    Push 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntPlus
    Assign 1
    Pop
    Jump next_type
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
