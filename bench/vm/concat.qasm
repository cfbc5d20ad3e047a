; A text built from 100,000 pieces, sixty times over.
.global string text
.global int result
.function void main()
    .local int i
    .local int round
    PushGlobalPageNumber
    Push 0
    NewString ""
    Assign 1
    Pop
next:
    PushGlobalPageNumber
    Push 0
    NewString ""
    StringAssign
    PageDec
    PushLocalPageNumber
    Push 0
    Push 0
    Assign 1
    Pop
top:
    PushGlobalPageNumber
    Push 0
    NewString "ab"
    StringPlusAssign
    PageDec
    PushLocalPageNumber
    Push 0
    VariableInc
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 100000
    IntLess
    JumpIfNotZero top
    PushLocalPageNumber
    Push 1
    VariableInc
    PushLocalPageNumber
    Push 1
    Ref 1
    Push 60
    IntLess
    JumpIfNotZero next
    Return
.end
