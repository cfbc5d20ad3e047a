; The smallest complete program: it hands one message to the program's own
; message function and ends.
.gameversion 100
.callbacks

.function void main()
    Msg "Hello, world."
    Return
.end
