' The control finds the jksd7.dll installed beside it, whatever the script host's folder and current
' folder, with no search path; a jksd7.dll in the current folder does not take its place.
' Run joined after harness.vbs, which gives Option Explicit, Check and Finish.

' Checks this script makes: it passes only when exactly this many ran, and all passed.
Const PLANNED = 6

Dim jk, code, msg
Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
jk.Int = 42
Check "Int", jk.Int, 42
jk.String = "beside"
Check "String", jk.String, "beside"
jk.CreateList
jk.AddListItem -1
Check "NItems", jk.NItems, 1
code = -1
msg = ""
Check "GetError", jk.GetError(code, msg), True
Check "no error", code, 0
Check "no error text", msg, ""

Finish "vbs beside"
