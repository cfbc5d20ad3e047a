; The title sample: an 800 x 600 title screen that comes up from black through a
; cross-fade, with a picture behind, the game's name as text, music playing in
; a loop and two buttons. "Start" blends to a second picture, "Quit" ends the
; game with 0. Clicks arrive in the parts engine's message queue.
; It writes what happens to a log channel of its own, "title".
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

.library OutputLog
    .function int Create(string name)
    .function void AddText(int channel, string text)
.end

.library TamberSoundEngine
    .function void SetPlayInBackground(bool enable)
    .function int FindFreeSetNumber(int first, int last)
    .function bool TestSetNumber(int set)
    .function bool ConfigureSet(int set, int minimumInterval, bool allowOverlap)
    .function bool PlayInSet(int set, string name, string effect)
    .function bool ReleaseSet(int set)
    .function bool IsSetPlaying(int set)
    .function int FindFreeChannelNumber(int first, int last)
    .function bool ChannelExists(int channel)
    .function bool LoadSound(int channel, string name, string effect, bool streaming)
    .function bool ReleaseChannel(int channel)
    .function bool Play(int channel)
    .function bool Stop(int channel)
    .function bool IsPlaying(int channel)
    .function bool SetPlayCount(int channel, int count)
.end

; Parts: 1 the picture, 2 the game's name, 3 "Start", 4 "Quit". A plain
; part shows the sprite of its state slot 1 (normal). Event code 4 is a click.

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

; Runs the transition of the given type over 30 frames, from what the last
; plain frame showed to what the parts show now. False when it cannot run.
.function bool Transition(int type)
    .local int frame
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll VosketSpriteEngine, StartTransition, 0
    JumpIfZero failed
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
failed:
    Push 0
    Return
.end

; A button of 200 x 48 at the given place; its text is set apart.
.function void MakeButton(int number, float x, float y)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 200
    Push 48
    CallHll PartsEngine, ButtonSetSize, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 40
    Push 64
    Push 160
    CallHll PartsEngine, ButtonSetButtonColor, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 0
    Push 28
    Push 255
    Push 255
    Push 255
    Push 0.0
    Push 0
    Push 0
    Push 0
    Push 0.0
    CallHll PartsEngine, ButtonSetFont, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    PushLocalPageNumber
    Push 2
    Ref 1
    CallHll PartsEngine, SetPos, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 10
    CallHll PartsEngine, SetZ, 0
    Return
.end

.function void main()
    .local int number
    .local int code
    .local int log
    ; A log channel of the game's own, shown by the log tool in development
    ; mode; without the tool there is none (-1) and nothing is written.
    PushLocalPageNumber
    Push 2
    NewString "title"
    CallHll OutputLog, Create, 0
    Assign 1
    Pop
    PushLocalPageNumber
    Push 2
    Ref 1
    NewString "The title screen comes up.\n"
    CallHll OutputLog, AddText, 0
    ; The screen is 800 x 600, the window's client sized to it.
    Push 800
    Push 600
    CallHll SystemService, SetViewSize, 0
    ; Music first, looping for as long as the game runs.
    Push 1
    NewString "bgm"
    NewString ""
    Push 1
    CallHll TamberSoundEngine, LoadSound, 0
    Pop
    Push 1
    Push 0
    CallHll TamberSoundEngine, SetPlayCount, 0
    Pop
    Push 1
    CallHll TamberSoundEngine, Play, 0
    Pop
    ; A black frame to fade from.
    CallFunc ShowFrame
    ; The picture behind everything.
    Push 1
    NewString "title_bg"
    Push 1
    CallHll PartsEngine, CGSetCGNamePlain, 0
    Pop
    Push 1
    Push 0
    CallHll PartsEngine, SetZ, 0
    ; The game's name, white with a dark edge.
    Push 2
    Push 0
    Push 72
    Push 255
    Push 255
    Push 255
    Push 0.0
    Push 16
    Push 16
    Push 48
    Push 3.0
    Push 1
    CallHll PartsEngine, TextSetFont, 0
    Pop
    Push 2
    NewString "Veyra Quest"
    Push 1
    CallHll PartsEngine, TextSetText, 0
    Pop
    Push 2
    Push 200.0
    Push 160.0
    CallHll PartsEngine, SetPos, 0
    Push 2
    Push 5
    CallHll PartsEngine, SetZ, 0
    Push 3
    Push 300.0
    Push 380.0
    CallFunc MakeButton
    Push 3
    NewString "Start"
    CallHll PartsEngine, ButtonSetText, 0
    Push 4
    Push 300.0
    Push 460.0
    CallFunc MakeButton
    Push 4
    NewString "Quit"
    CallHll PartsEngine, ButtonSetText, 0
    CallHll PartsEngine, BeginInput, 0
    Push 1
    CallFunc Transition
    Pop
frame:
    CallFunc ShowFrame
message:
    CallHll PartsEngine, GetMessageCode, 0
    Push 0
    IntLess
    JumpIfNotZero frame
    PushLocalPageNumber
    Push 0
    CallHll PartsEngine, GetMessageNumber, 0
    Assign 1
    Pop
    PushLocalPageNumber
    Push 1
    CallHll PartsEngine, GetMessageCode, 0
    Assign 1
    Pop
    CallHll PartsEngine, PopMessage, 0
    PushLocalPageNumber
    Push 1
    Ref 1
    Push 4
    IntEqualTo
    JumpIfZero message
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 4
    IntEqualTo
    JumpIfNotZero quit
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 3
    IntEqualTo
    JumpIfZero message
    ; "Start": the second picture comes in from the left.
    PushLocalPageNumber
    Push 2
    Ref 1
    NewString "Start chosen: the second picture comes in.\n"
    CallHll OutputLog, AddText, 0
    Push 1
    NewString "title_next"
    Push 1
    CallHll PartsEngine, CGSetCGNamePlain, 0
    Pop
    Push 45
    CallFunc Transition
    Pop
    Jump frame
quit:
    Push 0
    CallHll system, Exit, 0
pump:
    CallHll system, PumpMessages, 0
    Jump pump
.end
