; Ten million calls through a delegate holding one function.
.delegate int Handler(int)
.global Handler handlers
.global int result
.function int twice(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntMultiplies
    Return
.end
.function void main()
    .local int i
    .local int acc
    PushGlobalPageNumber
    Push 0
    NewDelegate
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    Push -1
    NewString "twice"
    StringToMethod Handler
    NewDelegateFromMethod
    DelegatePlusAssign
    PageDec
top:
    PushLocalPageNumber
    Push 1
    PushGlobalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    PrepareCallDelegate Handler
next:
    CallDelegate Handler, done
    Jump next
done:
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
    Push 1
    PushLocalPageNumber
    Push 1
    Ref 1
    Assign 1
    Pop
    Return
.end
