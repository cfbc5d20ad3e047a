; Ten million calls of the "Math" library's Max with two int arguments.
.global int result
.function void main()
    .local int i
    .local int acc
top:
    PushLocalPageNumber
    Push 1
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    CallHll Math, Max, 0
    Assign 1
    Pop
    PushLocalPageNumber
    Push 0
    VariableInc
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 10000000
    IntLess
    JumpIfNotZero top
    PushGlobalPageNumber
    Push 0
    PushLocalPageNumber
    Push 1
    Ref 1
    Assign 1
    Pop
    Return
.end
