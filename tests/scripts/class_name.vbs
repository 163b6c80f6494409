' What VBScript itself tells of the control object: an object, named by the type information the
' control hands out (its dispatch interface, from the registered type library), by either ProgID.
' Run joined after harness.vbs, which gives Option Explicit, Check and Finish.

' Checks this script makes: it passes only when exactly this many ran, and all passed.
Const PLANNED = 7

Dim jk
Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
Check "IsObject", IsObject(jk), True
Check "VarType", VarType(jk), vbObject
Check "TypeName", TypeName(jk), "_DJkVariantOCX"
Dim other
Set other = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
Check "a second control has the same name", TypeName(other), TypeName(jk)
Check "two objects", jk Is other, False
' Scripts that name no version get the current one.
Dim current
Set current = CreateObject("JKVARIANTOCX.JkVariantCtrl")
Check "the ProgID without a version", TypeName(current), TypeName(jk)
current.Int = 7
Check "its control works", current.Int, 7

Finish "vbs class name"
