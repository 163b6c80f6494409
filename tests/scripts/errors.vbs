' Errors as a VBScript user reads them: GetError fills two variables, GetErrorCode and
' GetErrorString repeat them, and a later success keeps them.
' Run joined after harness.vbs, which gives Option Explicit, Check and Finish.

' Checks this script makes: it passes only when exactly this many ran, and all passed.
Const PLANNED = 20

Dim jk, code, msg, ok
Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")

ok = jk.GetError(code, msg)
Check "fresh: result", ok, True
Check "fresh: code", code, 0
Check "fresh: text", msg, ""
Check "fresh: VarType of code", VarType(code), vbLong
Check "fresh: VarType of text", VarType(msg), vbString

' An Int read of text that is no number fails: 0, and the reason in the error slot.
jk.String = "abc"
Check "failing read", jk.Int, 0
ok = jk.GetError(code, msg)
Check "after failure: result", ok, True
Check "after failure: code", code, 22
Check "after failure: text begins", Left(msg, 7), "jksd7: "
Check "GetErrorCode", jk.GetErrorCode, 22
Check "GetErrorString", jk.GetErrorString, msg

' A success does not clear it.
jk.Int = 5
Check "success", jk.Int, 5
Dim code2, msg2
jk.GetError code2, msg2
Check "kept: code", code2, 22
Check "kept: text", msg2, msg

' Variables that held something else before.
Dim code3, msg3
code3 = "text before"
msg3 = 12
jk.GetError code3, msg3
Check "overwritten: code", code3, 22
Check "overwritten: VarType", VarType(code3), vbLong
Check "overwritten: text", msg3, msg

' A different failure replaces it: a value too large for Int.
jk.String = "1e20"
Check "too large", jk.Int, 0
Check "range error", jk.GetErrorCode, 34
Check "range error text differs", jk.GetErrorString <> msg, True

Finish "vbs errors"
