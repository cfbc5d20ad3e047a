; Filling and summing an array of twelve million ints.
.global array<int> values
.global int result
.function void main()
    .local int i
    .local int sum
    PushGlobalPageNumber
    Push 0
    Push 12000000
    ArrayAlloc 1
    Pop
fill:
    PushGlobalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    Assign 1
    Pop
    PushLocalPageNumber
    Push 0
    VariableInc
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 12000000
    IntLess
    JumpIfNotZero fill
    PushLocalPageNumber
    Push 0
    Push 0
    Assign 1
    Pop
sum:
    PushLocalPageNumber
    Push 1
    PushGlobalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    Ref 1
    IntPlusAssign
    Pop
    PushLocalPageNumber
    Push 0
    VariableInc
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 12000000
    IntLess
    JumpIfNotZero sum
    PushGlobalPageNumber
    Push 1
    PushLocalPageNumber
    Push 1
    Ref 1
    Assign 1
    Pop
    Return
.end
