; A string appended to 30,000 times, for a peer that can only append by copying.
.global string text
.global int result
.function void main()
    .local int i
    PushGlobalPageNumber
    Push 0
    NewString ""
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
    Push 30000
    IntLess
    JumpIfNotZero top
    Return
.end
