; Sixty-four million passes of integer arithmetic on a local.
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
    Push 3
    IntMultiplies
    Push 7
    IntMinus
    IntPlusAssign
    Pop
    PushLocalPageNumber
    Push 0
    VariableInc
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 64000000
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
