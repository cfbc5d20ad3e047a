; Two million passes that format a number as text, compare the text with two others
; and find a word in a sentence through the "String" library.
.global string sentence
.global int result
.function void main()
    .local int i
    .local string text
    .local int count
    PushGlobalPageNumber
    Push 0
    NewString "the quick brown fox jumps over the lazy dog"
    Assign 1
    Pop
    PushLocalPageNumber
    Push 1
    NewString ""
    Assign 1
    Pop
top:
    PushLocalPageNumber
    Push 1
    NewString "%05d"
    PushLocalPageNumber
    Push 0
    Ref 1
    StringModulus 2
    StringAssign
    PageDec
    PushLocalPageNumber
    Push 1
    Ref 1
    PageCopy
    NewString "50000"
    StringLess
    JumpIfZero high
    PushLocalPageNumber
    Push 2
    VariableInc
high:
    PushLocalPageNumber
    Push 1
    Ref 1
    PageCopy
    NewString "12345"
    StringEqualTo
    JumpIfZero other
    PushLocalPageNumber
    Push 2
    Push 100
    IntPlusAssign
    Pop
other:
    PushLocalPageNumber
    Push 2
    PushGlobalPageNumber
    Push 0
    Ref 1
    NewString "lazy"
    CallHll String, Find, 0
    IntPlusAssign
    Pop
    PushLocalPageNumber
    Push 0
    VariableInc
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2000000
    IntLess
    JumpIfNotZero top
    PushGlobalPageNumber
    Push 1
    PushLocalPageNumber
    Push 2
    Ref 1
    Assign 1
    Pop
    Return
.end
