; Ten million calls of a small function of three arguments.
.global int result
.function int add3(int a, int b, int c)
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 1
    Ref 1
    IntPlus
    PushLocalPageNumber
    Push 2
    Ref 1
    IntPlus
    Return
.end
.function void main()
    .local int i
    .local int acc
top:
    PushLocalPageNumber
    Push 1
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    Push 2
    CallFunc add3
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
