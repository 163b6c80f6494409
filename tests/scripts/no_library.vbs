' With no jksd7.dll to be found every member that needs it fails, and says why.
' Run joined after harness.vbs, which gives Option Explicit, Check and Finish.

' Checks this script makes: it passes only when exactly this many ran, and all passed.
Const PLANNED = 9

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

Finish "vbs no library"
