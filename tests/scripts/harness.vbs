' The checks of every VBScript test. The build joins this file and a test script into one job (Wine's
' cscript runs no .wsf job and has no ExecuteGlobal), so Option Explicit here holds for the script too.
' The script declares "Const PLANNED = N", calls Check for each case and Finish "<prefix>" last.
Option Explicit

Dim passed, failed
passed = 0
failed = 0

Sub Check(what, actual, expected)
  If actual = expected Then
    passed = passed + 1
  Else
    failed = failed + 1
    WScript.Echo "FAIL " & what & ": got [" & actual & "], expected [" & expected & "]"
  End If
End Sub

' The final line the test runner looks for: "<prefix>: P of N checks passed, F failed".
Sub Finish(prefix)
  If passed + failed <> PLANNED Then WScript.Echo "FAIL " & (passed + failed) & " checks ran, " & PLANNED & " planned"
  WScript.Echo prefix & ": " & passed & " of " & PLANNED & " checks passed, " & failed & " failed"
End Sub
