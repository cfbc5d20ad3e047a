; Recursive fib(33).
.global int result
.function int fib(int n)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntLess
    JumpIfZero recurse
    PushLocalPageNumber
    Push 0
    Ref 1
    Return
recurse:
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntMinus
    CallFunc fib
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntMinus
    CallFunc fib
    IntPlus
    Return
.end
.function void main()
    PushGlobalPageNumber
    Push 0
    Push 33
    CallFunc fib
    Assign 1
    Pop
    Return
.end
