; The smallest complete program: it hands one message to the program's own
; message function, greets through the "system" library (in console mode the
; greeting is console text), then ends itself the way a game does: it asks the
; "system" library to exit and pumps the window until the pump reports quit.
.gameversion 100
.callbacks

; Functions are numbered by their place in the block, so the ones this program
; does not call are declared too, to keep the numbering.
.library system
    .function bool ResumeSave(string key, string fileName, ref int result)
    .function void ResumeLoad(string key, string fileName)
    .function void PumpMessages()
    .function void Exit(int code)
    .function void Reset()
    .function bool IsDebugMode()
    .function bool WriteResumeComments()
    .function bool ReadResumeComments()
    .function bool GlobalSave()
    .function bool GlobalLoad()
    .function bool ExistsResumeFile(string name)
    .function bool DeleteResumeFile(string name)
    .function bool CopyResumeFile(string destination, string source)
    .function void Sleep(int milliseconds)
    .function string Output(string text)
    .function string OutputLine(string text)
    .function string Error(string text)
.end

.function void main()
    Msg "Hello, world."
    NewString "Hello from VeyraRun."
    CallHll system, Error, 0
    Pop
    Push 0
    CallHll system, Exit, 0
pump:
    CallHll system, PumpMessages, 0
    Jump pump
.end
