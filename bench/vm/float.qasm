; Thirty million passes of float arithmetic on locals.
.global float result
.function void main()
    .local int i
    .local float x
    .local float y
top:
    PushLocalPageNumber
    Push 1
    PushLocalPageNumber
    Push 1
    Ref 1
    Push 0.999
    FloatMultiplies
    PushLocalPageNumber
    Push 2
    Ref 1
    FloatPlus
    Assign 1
    Pop
    PushLocalPageNumber
    Push 2
    PushLocalPageNumber
    Push 2
    Ref 1
    Push 0.5
    FloatMultiplies
    Push 1.25
    FloatPlus
    Assign 1
    Pop
    PushLocalPageNumber
    Push 0
    VariableInc
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 30000000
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
