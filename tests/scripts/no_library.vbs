' With no jksd7.dll to be found every member that needs it fails, and says why.
Option Explicit

' Checks this script makes: it passes only when exactly this many ran, and all passed.
Const PLANNED = 9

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

Const cannotLoad = "jksdldr: open error in jksd7.dll (Could not load: jksd7.dll)"
Dim jk, code, msg
Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")

' Creating the control and asking the empty slot need no library.
Check "fresh code", jk.GetErrorCode, 0

jk.Int = 5
Check "GetError", jk.GetError(code, msg), True
Check "code", code, 2
Check "text", msg, cannotLoad
Check "no root", jk.Type, 0

' Every later call tries the load again and fails the same way.
jk.GetError 0, ""
jk.String = "x"
Check "String put: code", jk.GetErrorCode, 2
jk.Double = 1.5
Check "Double put: text", jk.GetErrorString, cannotLoad
jk.Int64 = 1
Check "Int64 put: code", jk.GetErrorCode, 2
Check "Double get", jk.Double, 0

If passed + failed <> PLANNED Then WScript.Echo "FAIL " & (passed + failed) & " checks ran, " & PLANNED & " planned"
WScript.Echo "vbs no library: " & passed & " of " & PLANNED & " checks passed, " & failed & " failed"
