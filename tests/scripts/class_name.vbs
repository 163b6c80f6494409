' What VBScript itself tells of the control object: an object, named by the type information the
' control hands out (its dispatch interface, from the registered type library).
Option Explicit

' Checks this script makes: it passes only when exactly this many ran, and all passed.
Const PLANNED = 5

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

Dim jk
Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
Check "IsObject", IsObject(jk), True
Check "VarType", VarType(jk), vbObject
Check "TypeName", TypeName(jk), "_DJkVariantOCX"
Dim other
Set other = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
Check "a second control has the same name", TypeName(other), TypeName(jk)
Check "two objects", jk Is other, False

If passed + failed <> PLANNED Then WScript.Echo "FAIL " & (passed + failed) & " checks ran, " & PLANNED & " planned"
WScript.Echo "vbs class name: " & passed & " of " & PLANNED & " checks passed, " & failed & " failed"
