; The 3-D scene sample: a picture behind, a 3-D layer over most of the window
; and a second picture over the layer's top right corner. In the layer, under
; one directional light with shadows, a checkered ground carries a lantern (a
; still model with a translucent glass and a two-sided sign), a walking figure
; drawn with its edge, a translucent red ball and a fire of flames and sparks
; with a glowing billboard at its foot; the depth blur runs over the frame. The numbers below are the layout of scene3d_scene.h, which
; the media writer and the sample's test read too.
;
; While the left button is held down, the ball floats over the point of the
; ground under the pointer, picked on the ground's model.
;
; The build assembles this file after the "PartsEngine", "LumboEngine",
; "PellamModelEngine" and "OzrelInputEngine" blocks it generates; the other
; blocks are numbered by place, so the functions before the last one used are
; declared too.
.gameversion 100
.callbacks

.global int plugin
.global int ground
.global int lantern
.global int figure
.global int ball
.global int fire
.global int glow

.library system
    .function bool ResumeSave(string key, string fileName, ref int result)
    .function void ResumeLoad(string key, string fileName)
    .function void PumpMessages()
    .function void Exit(int code)
.end

.library VosketSpriteEngine
    .function int Update()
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

; The layer's plug-in number.
.function int Plugin()
    PushGlobalPageNumber
    Push 0
    Ref 1
    Return
.end

; One frame: the models move on, the parts (and with them the 3-D layer) are
; built and drawn, and the window shows the frame.
.function void ShowFrame()
    CallHll system, PumpMessages, 0
    CallHll PellamModelEngine, Update, 0
    Pop
    Push 16
    Push 16
    Push 0
    Push 1.0
    Push 1.0
    CallHll PartsEngine, Update, 0
    CallHll VosketSpriteEngine, Update, 0
    Pop
    CallHll SystemService, UpdateView, 0
    Pop
    Return
.end

; While the left button is down, the ball floats 0.7 m over the point of the
; ground under the pointer: the ground's model is picked at the pointer's
; pixel of the layer's viewport, which starts at (40, 40) of the screen.
.function void FollowClick()
    .local int x
    .local int y
    .local float groundX
    .local float groundY
    .local float groundZ

    Push 1
    CallHll OzrelInputEngine, IsKeyDown, 0
    JumpIfZero follow_done
    PushLocalPageNumber
    Push 0
    PushLocalPageNumber
    Push 1
    CallHll OzrelInputEngine, GetCursorPos, 0
    JumpIfZero follow_done
    CallFunc Plugin
    PushGlobalPageNumber
    Push 1
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 40
    IntMinus
    PushLocalPageNumber
    Push 1
    Ref 1
    Push 40
    IntMinus
    PushLocalPageNumber
    Push 2
    PushLocalPageNumber
    Push 3
    PushLocalPageNumber
    Push 4
    CallHll LumboEngine, PickInstancePoint, 0
    JumpIfZero follow_done
    CallFunc Plugin
    PushGlobalPageNumber
    Push 4
    Ref 1
    PushLocalPageNumber
    Push 2
    Ref 1
    PushLocalPageNumber
    Push 3
    Ref 1
    Push 0.7
    FloatPlus
    PushLocalPageNumber
    Push 4
    Ref 1
    CallHll LumboEngine, SetInstancePos, 0
    Pop
follow_done:
    Return
.end

; A new instance of the kind at the place, drawn with its shadows as asked:
; `receives` shadows on its meshes, `casts` them. Its number.
.function int Place(int kind, float x, float y, float z, bool receives, bool casts)
    .local int instance

    PushLocalPageNumber
    Push 6
    CallFunc Plugin
    CallHll LumboEngine, CreateInstance, 0
    Assign 1
    Pop
    CallFunc Plugin
    PushLocalPageNumber
    Push 6
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll LumboEngine, SetInstanceKind, 0
    Pop
    CallFunc Plugin
    PushLocalPageNumber
    Push 6
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    PushLocalPageNumber
    Push 2
    Ref 1
    PushLocalPageNumber
    Push 3
    Ref 1
    CallHll LumboEngine, SetInstancePos, 0
    Pop
    CallFunc Plugin
    PushLocalPageNumber
    Push 6
    Ref 1
    PushLocalPageNumber
    Push 4
    Ref 1
    CallHll LumboEngine, SetInstanceDrawFlag, 0
    Pop
    CallFunc Plugin
    PushLocalPageNumber
    Push 6
    Ref 1
    PushLocalPageNumber
    Push 5
    Ref 1
    CallHll LumboEngine, SetInstanceBoundsFlag, 0
    Pop
    PushLocalPageNumber
    Push 6
    Ref 1
    Return
.end


.function void main()
    ; The screen is 800 x 600, the window's client sized to it.
    Push 800
    Push 600
    CallHll SystemService, SetViewSize, 0
    ; Part 1, the picture behind everything.
    Push 1
    NewString "scene3d_back"
    Push 1
    CallHll PartsEngine, CGSetCGNamePlain, 0
    Pop
    Push 1
    Push 0
    CallHll PartsEngine, SetZ, 0
    ; Part 3, the picture over the layer's top right corner.
    Push 3
    NewString "scene3d_corner"
    Push 1
    CallHll PartsEngine, CGSetCGNamePlain, 0
    Pop
    Push 3
    Push 560.0
    Push 0.0
    CallHll PartsEngine, SetPos, 0
    Push 3
    Push 10
    CallHll PartsEngine, SetZ, 0
    ; Part 2, the 3-D layer between them, and its plug-in.
    Push 2
    Push 1
    CallHll PartsEngine, Layer3DCreate, 0
    Pop
    Push 2
    Push 5
    CallHll PartsEngine, SetZ, 0
    ; Hidden until its scene has loaded, so the first picture of it is whole:
    ; a hidden layer still builds its views, so the loading ends.
    Push 2
    Push 0
    CallHll PartsEngine, SetShow, 0
    PushGlobalPageNumber
    Push 0
    Push 2
    Push 1
    CallHll PartsEngine, Layer3DGetPluginNumber, 0
    Assign 1
    Pop
    ; The layer is drawn at render level 2, where the mesh shaders and the render targets are.
    CallFunc Plugin
    Push 1
    CallHll LumboEngine, SetDrawMode, 0
    Pop
    CallFunc Plugin
    Push 2
    CallHll LumboEngine, SetKeyedInt1, 0
    Pop
    ; Its viewport in the window, the projection and the camera.
    CallFunc Plugin
    Push 40
    Push 40
    Push 720
    Push 520
    CallHll LumboEngine, SetViewport, 0
    Pop
    CallFunc Plugin
    Push 720.0
    Push 520.0
    Push 0.5
    Push 40.0
    Push 60.0
    CallHll LumboEngine, SetProjection, 0
    Pop
    CallFunc Plugin
    Push 0.0
    Push 3.0
    Push -7.0
    CallHll LumboEngine, SetCameraPos, 0
    Pop
    CallFunc Plugin
    Push -30.0
    CallHll LumboEngine, SetCameraPitch, 0
    Pop
    ; One directional light, and its shadows.
    CallFunc Plugin
    Push 0.8
    Push -1.0
    Push 0.5
    CallHll LumboEngine, SetShadowLightDir, 0
    Pop
    CallFunc Plugin
    Push 1
    CallHll LumboEngine, SetShadowSwitch, 0
    Pop
    ; The edge pass (key 0) in a dark edge colour, lighting (key 1) and the depth blur (key 2):
    ; in focus at the models (nine metres away), softer the farther a place lies
    ; from there against its own depth: focus, range, blur amount (thousandths).
    CallFunc Plugin
    Push 0
    Push 1
    CallHll LumboEngine, SetKeyedSetting, 0
    Pop
    CallFunc Plugin
    Push 1
    Push 1
    CallHll LumboEngine, SetKeyedSetting, 0
    Pop
    CallFunc Plugin
    Push 2
    Push 1
    CallHll LumboEngine, SetKeyedSetting, 0
    Pop
    CallFunc Plugin
    Push 0.05
    Push 0.55
    Push 0.05
    CallHll LumboEngine, SetDrawParamVector, 0
    Pop
    CallFunc Plugin
    Push 1
    CallHll LumboEngine, SetPointSwitch, 0
    Pop
    CallFunc Plugin
    Push 9.0
    CallHll LumboEngine, SetPointX, 0
    Pop
    CallFunc Plugin
    Push 4.0
    CallHll LumboEngine, SetPointY, 0
    Pop
    CallFunc Plugin
    Push 42.0
    CallHll LumboEngine, SetPointZ, 0
    Pop
    ; The post filter: the ambient occlusion of the Z map shading the frame
    ; towards its colour (black) where samples round a pixel lie nearer. Its
    ; values: the colour; the strength; the turns of the sample spiral and its
    ; inner and outer radius in metres; and the nearness in metres from which a
    ; sample starts to count (above what the sloping ground gives itself) and
    ; from which it counts in full.
    CallFunc Plugin
    Push 1
    CallHll LumboEngine, SetKeyedInt8, 0
    Pop
    CallFunc Plugin
    Push 0
    Push 0.0
    CallHll LumboEngine, SetFloatListValue, 0
    Pop
    CallFunc Plugin
    Push 1
    Push 0.0
    CallHll LumboEngine, SetFloatListValue, 0
    Pop
    CallFunc Plugin
    Push 2
    Push 0.0
    CallHll LumboEngine, SetFloatListValue, 0
    Pop
    CallFunc Plugin
    Push 3
    Push 1.2
    CallHll LumboEngine, SetFloatListValue, 0
    Pop
    CallFunc Plugin
    Push 4
    Push 3.0
    CallHll LumboEngine, SetFloatListValue, 0
    Pop
    CallFunc Plugin
    Push 5
    Push 0.05
    CallHll LumboEngine, SetFloatListValue, 0
    Pop
    CallFunc Plugin
    Push 6
    Push 0.2
    CallHll LumboEngine, SetFloatListValue, 0
    Pop
    CallFunc Plugin
    Push 7
    Push 0.6
    CallHll LumboEngine, SetFloatListValue, 0
    Pop
    CallFunc Plugin
    Push 8
    Push 1.2
    CallHll LumboEngine, SetFloatListValue, 0
    Pop
    ; The instances: each loads its model or effect on the engine's job thread.
    ; stage\ground
    PushGlobalPageNumber
    Push 1
    Push 1
    Push 0.0
    Push 0.0
    Push 0.0
    Push 1
    Push 0
    CallFunc Place
    Assign 1
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 1
    Ref 1
    NewString "stage\\ground"
    CallHll LumboEngine, LoadInstance, 0
    Pop
    ; props\lantern
    PushGlobalPageNumber
    Push 2
    Push 1
    Push 2.2
    Push 0.0
    Push 0.4
    Push 1
    Push 1
    CallFunc Place
    Assign 1
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 2
    Ref 1
    NewString "props\\lantern"
    CallHll LumboEngine, LoadInstance, 0
    Pop
    ; chara\walker
    PushGlobalPageNumber
    Push 3
    Push 2
    Push 0.0
    Push 0.0
    Push 1.0
    Push 1
    Push 1
    CallFunc Place
    Assign 1
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 3
    Ref 1
    NewString "chara\\walker"
    CallHll LumboEngine, LoadInstance, 0
    Pop
    ; props\ball
    PushGlobalPageNumber
    Push 4
    Push 1
    Push -0.95
    Push 0.7
    Push -1.6
    Push 0
    Push 0
    CallFunc Place
    Assign 1
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 4
    Ref 1
    NewString "props\\ball"
    CallHll LumboEngine, LoadInstance, 0
    Pop
    ; fx\fire
    PushGlobalPageNumber
    Push 5
    Push 8
    Push -2.6
    Push 0.0
    Push 1.4
    Push 0
    Push 0
    CallFunc Place
    Assign 1
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 5
    Ref 1
    NewString "fx\\fire"
    CallHll LumboEngine, LoadInstance, 0
    Pop
    ; fx\glow
    PushGlobalPageNumber
    Push 6
    Push 3
    Push -2.6
    Push 0.25
    Push 1.4
    Push 0
    Push 0
    CallFunc Place
    Assign 1
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 6
    Ref 1
    NewString "fx\\glow"
    CallHll LumboEngine, LoadInstance, 0
    Pop
    ; The glow's corners round its place, half a metre wide.
    CallFunc Plugin
    PushGlobalPageNumber
    Push 6
    Ref 1
    Push 0
    Push -0.25
    Push 0.25
    Push 0.0
    CallHll LumboEngine, SetInstanceCorner, 0
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 6
    Ref 1
    Push 1
    Push 0.25
    Push 0.25
    Push 0.0
    CallHll LumboEngine, SetInstanceCorner, 0
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 6
    Ref 1
    Push 2
    Push -0.25
    Push -0.25
    Push 0.0
    CallHll LumboEngine, SetInstanceCorner, 0
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 6
    Ref 1
    Push 3
    Push 0.25
    Push -0.25
    Push 0.0
    CallHll LumboEngine, SetInstanceCorner, 0
    Pop
    ; The figure's shadow is fitted round its bones: the margin reaches from the
    ; hips to its head and feet.
    CallFunc Plugin
    PushGlobalPageNumber
    Push 3
    Ref 1
    Push 0.9
    CallHll LumboEngine, SetInstanceBoundingMargin, 0
    Pop
    ; The figure joins the edge pass and walks; the fire loops over its frames.
    CallFunc Plugin
    PushGlobalPageNumber
    Push 3
    Ref 1
    Push 2
    Push 1
    CallHll LumboEngine, SetInstanceDrawSwitch, 0
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 3
    Ref 1
    NewString "walk"
    CallHll LumboEngine, SetInstanceMotion, 0
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 5
    Ref 1
    Push 2
    CallHll LumboEngine, SetInstanceMotionMode, 0
    Pop
    CallHll PartsEngine, BeginInput, 0
    ; Frames until everything has loaded (the pictures show meanwhile), then
    ; the layer shows and the walk loops over its 40 frames.
loading:
    CallFunc ShowFrame
    CallFunc Plugin
    CallHll LumboEngine, IsSceneLoading, 0
    JumpIfNotZero loading
    Push 2
    Push 1
    CallHll PartsEngine, SetShow, 0
    CallFunc Plugin
    PushGlobalPageNumber
    Push 3
    Ref 1
    Push 0.0
    Push 40.0
    CallHll LumboEngine, SetInstanceMotionRange, 0
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 3
    Ref 1
    Push 0.0
    Push 40.0
    CallHll LumboEngine, SetInstanceMotionLoop, 0
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 3
    Ref 1
    Push 2
    CallHll LumboEngine, SetInstanceMotionMode, 0
    Pop
    ; The fire runs its frames 0 to 300 and loops over 60 to 240, where
    ; flames are born all the time.
    CallFunc Plugin
    PushGlobalPageNumber
    Push 5
    Ref 1
    Push 0.0
    Push 300.0
    CallHll LumboEngine, SetInstanceMotionRange, 0
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 5
    Ref 1
    Push 60.0
    Push 240.0
    CallHll LumboEngine, SetInstanceMotionLoop, 0
    Pop
    CallFunc Plugin
    PushGlobalPageNumber
    Push 5
    Ref 1
    Push 2
    CallHll LumboEngine, SetInstanceMotionMode, 0
    Pop
frame:
    CallFunc ShowFrame
    CallFunc FollowClick
    Jump frame
.end
