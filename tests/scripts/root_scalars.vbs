' The root scalar properties as a VBScript user sees them.
' Run joined after harness.vbs, which gives Option Explicit, Check and Finish.

' Checks this script makes: it passes only when exactly this many ran, and all passed.
Const PLANNED = 31

Dim jk
Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")

' A new control holds nothing.
Check "fresh Type", jk.Type, 0
Check "fresh Int", jk.Int, 0
Check "fresh String", jk.String, ""
Check "fresh Id", jk.Id, 0

jk.Int = 5
Check "Int: Type", jk.Type, 1
Check "Int: Size", jk.Size, 4
Check "Int: value", jk.Int, 5
Check "Int: VarType", VarType(jk.Int), vbLong
Check "Int: NItems", jk.NItems, 1
Check "Int: NChildren", jk.NChildren, 0

jk.Int64 = 2 ^ 40
Check "Int64: Size", jk.Size, 8
Check "Int64: text", CStr(jk.Int64), "1099511627776"
Check "Int64: VarType", VarType(jk.Int64), 20
Check "Int64: as Double", jk.Double, 1099511627776

jk.String = "42"
Check "String: Int", jk.Int, 42
Check "String: Type", jk.Type, 130
Check "String: Size", jk.Size, 3
Check "String: VarType", VarType(jk.String), vbString

jk.Double = 2.5
Check "Double: String", jk.String, "2.5"
Check "Double: value", jk.Double, 2.5
Check "Double: VarType", VarType(jk.Double), vbDouble
Check "Double: Int (half to even)", jk.Int, 2

' Values are converted to the property's type on the way in.
jk.Int = "17"
Check "Int from text", jk.Int, 17
jk.String = 0.25
Check "String from number", jk.String, "0.25"
jk.String = ""
Check "empty String: Size", jk.Size, 1
Check "empty String: value", jk.String, ""

' The id goes to the root and to every later root.
jk.Id = 7
Check "Id", jk.Id, 7
jk.Int = 1
Check "Id of the next root", jk.Id, 7

' Read-only properties refuse a put.
Dim number
On Error Resume Next
jk.Type = 3
number = Err.Number
Err.Clear
On Error GoTo 0
Check "put on Type", number And &HFFFF&, 383
Check "Type unchanged", jk.Type, 1
Check "no error recorded", jk.GetErrorCode, 0

Finish "vbs root scalars"
