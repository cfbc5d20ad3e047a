; The transitions sample: runs every screen transition type from 1 to 60 in
; turn through the "VosketSpriteEngine" library, each over 30 frames, between the
; sample's two pictures (a day scene and a sunset, made by the build) with the
; type's number and kind written at the top left. The one type the engine
; refuses (53) is passed over. The program ends itself with 0, or with 1 as soon
; as another type does not start or end.
;
; The build assembles this file after the "PartsEngine" block it generates from
; the library's function list; the other blocks below are numbered by place, so
; the functions before the last one used are declared too.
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
    .function int GetScreenWidth()
    .function int GetScreenHeight()
    .function int GetViewWidth()
    .function int GetViewHeight()
    .function void SetScreenScale(float scale)
    .function float GetScreenScale()
    .function void SetViewSize(int width, int height)
.end

; Parts: 1 the picture, 2 the transition's name. A plain part shows the sprite
; of its state slot 1 (normal).

; One frame of the parts engine with its input, 16 ms long.
.function void PartsFrame()
    CallHll system, PumpMessages, 0
    Push 16
    Push 16
    Push 0
    Push 1.0
    Push 1.0
    CallHll PartsEngine, Update, 0
    Return
.end

; A plain frame: the parts, the sprite list (kept as the previous frame for the
; next transition) and the window.
.function void ShowFrame()
    CallFunc PartsFrame
    CallHll VosketSpriteEngine, Update, 0
    Pop
    CallHll SystemService, UpdateView, 0
    Pop
    Return
.end

; Whether first <= value <= last.
.function bool InRange(int value, int first, int last)
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    IntLess
    JumpIfNotZero outside
    PushLocalPageNumber
    Push 2
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    IntLess
    JumpIfNotZero outside
    Push 1
    Return
outside:
    Push 0
    Return
.end

; What a transition type looks like; the types without a shape of their own cross-fade.
.function string KindName(int type)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 7
    Push 7
    CallFunc InRange
    JumpIfNotZero kind_0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 8
    Push 8
    CallFunc InRange
    JumpIfNotZero kind_1
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 9
    Push 9
    CallFunc InRange
    JumpIfNotZero kind_2
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 12
    Push 12
    CallFunc InRange
    JumpIfNotZero kind_3
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 13
    Push 13
    CallFunc InRange
    JumpIfNotZero kind_4
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 14
    Push 17
    CallFunc InRange
    JumpIfNotZero kind_5
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 20
    Push 23
    CallFunc InRange
    JumpIfNotZero kind_6
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 25
    Push 26
    CallFunc InRange
    JumpIfNotZero kind_7
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 28
    Push 29
    CallFunc InRange
    JumpIfNotZero kind_8
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 34
    Push 34
    CallFunc InRange
    JumpIfNotZero kind_9
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 39
    Push 39
    CallFunc InRange
    JumpIfNotZero kind_10
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 43
    Push 44
    CallFunc InRange
    JumpIfNotZero kind_11
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 45
    Push 45
    CallFunc InRange
    JumpIfNotZero kind_12
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 46
    Push 46
    CallFunc InRange
    JumpIfNotZero kind_13
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 48
    Push 48
    CallFunc InRange
    JumpIfNotZero kind_14
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 54
    Push 56
    CallFunc InRange
    JumpIfNotZero kind_15
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 57
    Push 60
    CallFunc InRange
    JumpIfNotZero kind_16
    NewString "cross-fade"
    Return
kind_0:
    NewString "blinds, top to bottom"
    Return
kind_1:
    NewString "blinds, left to right"
    Return
kind_2:
    NewString "blinds, both ways"
    Return
kind_3:
    NewString "soft wipe from the top"
    Return
kind_4:
    NewString "soft wipe from the bottom"
    Return
kind_5:
    NewString "star zoom"
    Return
kind_6:
    NewString "turn in the screen's plane"
    Return
kind_7:
    NewString "turn in depth"
    Return
kind_8:
    NewString "turn in depth"
    Return
kind_9:
    NewString "polygon explosion"
    Return
kind_10:
    NewString "rolling wave"
    Return
kind_11:
    NewString "stretch sideways"
    Return
kind_12:
    NewString "soft wipe from the left"
    Return
kind_13:
    NewString "soft wipe from the right"
    Return
kind_14:
    NewString "zoom in and cross-fade"
    Return
kind_15:
    NewString "rolling wave"
    Return
kind_16:
    NewString "wave"
    Return
.end

; Runs the transition of the given type over 30 frames, from what the last
; plain frame showed to what the parts show now. False when it cannot start or end.
.function bool Transition(int type)
    .local int frame
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll VosketSpriteEngine, StartTransition, 0
    JumpIfZero not_started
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
    JumpIfZero finished
    CallFunc PartsFrame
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
finished:
    CallHll VosketSpriteEngine, EndTransition, 0
    Return
not_started:
    Push 0
    Return
.end

.function void main()
    .local int type
    ; The screen is 800 x 600, the window's client sized to it.
    Push 800
    Push 600
    CallHll SystemService, SetViewSize, 0
    ; The first picture behind everything.
    Push 1
    NewString "scene_a"
    Push 1
    CallHll PartsEngine, CGSetCGNamePlain, 0
    Pop
    Push 1
    Push 0
    CallHll PartsEngine, SetZ, 0
    ; The name, white with a dark edge, at the top left; at 24 points the
    ; longest one ends well inside the screen.
    Push 2
    Push 0
    Push 24
    Push 255
    Push 255
    Push 255
    Push 0.0
    Push 0
    Push 0
    Push 0
    Push 3.0
    Push 1
    CallHll PartsEngine, TextSetFont, 0
    Pop
    Push 2
    Push 24.0
    Push 24.0
    CallHll PartsEngine, SetPos, 0
    Push 2
    Push 5
    CallHll PartsEngine, SetZ, 0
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
    ; "Transition 7: blinds, top to bottom", on the screen the transition leaves and the one it brings.
    Push 2
    NewString "Transition %d: "
    PushLocalPageNumber
    Push 0
    Ref 1
    StringModulus type(2, -1)
    PushLocalPageNumber
    Push 0
    Ref 1
    CallFunc KindName
    StringPlus
    Push 1
    CallHll PartsEngine, TextSetText, 0
    Pop
    CallFunc ShowFrame
    ; Odd types bring the sunset, even types the day scene back.
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntModulus
    JumpIfZero day
    Push 1
    NewString "scene_b"
    Push 1
    CallHll PartsEngine, CGSetCGNamePlain, 0
    Pop
    Jump picked
day:
    Push 1
    NewString "scene_a"
    Push 1
    CallHll PartsEngine, CGSetCGNamePlain, 0
    Pop
picked:
    PushLocalPageNumber
    Push 0
    Ref 1
    CallFunc Transition
    JumpIfNotZero advance_type
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 53
    IntEqualTo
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
    CallFunc ShowFrame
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
