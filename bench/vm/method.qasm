; Ten million method calls on one struct object, each adding its argument to a member.
.struct Counter
    .member int total
.end
.global int result
; Function 3, after the engine's three callbacks.
.function void Counter@Add(int v)
    PushStructPageNumber
    Push 0
    PushLocalPageNumber
    Push 0
    Ref 1
    IntPlusAssign
    Pop
    Return
.end
.function void main()
    .local int i
    .local int object
    PushLocalPageNumber
    Push 1
    NewStruct Counter, -1
    Assign 1
    Pop
top:
    PushLocalPageNumber
    Push 1
    Ref 1
    Push 3
    Push 3
    CallMethod 1
    PushLocalPageNumber
    Push 0
    VariableInc
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 10000000
    IntLess
    JumpIfNotZero top
    Return
.end
