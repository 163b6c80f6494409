' A tour of the JkVariant control: what it holds, how it converts, how it reports errors, and the
' node object that reads and writes a tree's members by name.
'
'   cscript //nologo tour.vbs
'
' The control must be registered for the script host's bitness (register.cmd, or regsvr32
' JKVARIANT.OCX), with jksd7.dll beside it.
Option Explicit

Dim jk
Set jk = CreateChecked("JKVARIANTOCX.JkVariantCtrl.1")

' Creates an object of the module, or says why not and ends the tour: some script hosts end a script
' silently on an error it does not handle.
Function CreateChecked(progId)
  On Error Resume Next
  Set CreateChecked = CreateObject(progId)
  If Err.Number <> 0 Then
    Dim reason
    reason = "error " & Err.Number
    If Err.Description <> "" Then reason = reason & ": " & Err.Description
    WScript.Echo "Cannot create " & progId & " (" & reason & ")."
    WScript.Echo "Register JKVARIANT.OCX for this script host's bitness: see the README."
    WScript.Quit 1
  End If
End Function

Sub Show(what, value)
  WScript.Echo "  " & Left(what & Space(44), 44) & value
End Sub

Sub Title(text)
  WScript.Echo ""
  WScript.Echo text
End Sub

Title "The control holds one value, its root. Setting a property replaces the root:"
jk.Int = 5
Show "jk.Int = 5      -> jk.Int", jk.Int
Show "                   jk.Type", jk.Type & "  (1: signed integer)"
Show "                   jk.Size", jk.Size & "  (bytes)"
jk.Int64 = 2 ^ 40
Show "jk.Int64 = 2^40 -> CStr(jk.Int64)", CStr(jk.Int64)
Show "                   jk.Size", jk.Size
jk.Double = 2.5
Show "jk.Double = 2.5 -> jk.Double", jk.Double
Show "                   jk.Type", jk.Type & "  (3: real)"
jk.String = "hello"
Show "jk.String = ""hello"" -> jk.String", jk.String
Show "                   jk.Type", jk.Type & "  (130: text)"
Show "                   jk.Size", jk.Size & "  (bytes with the terminating zero)"

Title "Reading converts the root to the type you ask for:"
jk.String = "42"
Show "jk.String = ""42"" -> jk.Int", jk.Int
Show "                   jk.Double", jk.Double
jk.Double = 2.5
Show "jk.Double = 2.5 -> jk.String", jk.String
Show "                   jk.Int", jk.Int & "  (halves round to even)"

Title "Every new root gets the control's Id:"
jk.Id = 7
jk.Int = 1
Show "jk.Id = 7: jk.Int = 1 -> jk.Id", jk.Id

Title "A failing call answers 0 or an empty string and keeps the reason:"
Dim code, message, ignored
jk.String = "abc"
ignored = jk.Int
jk.GetError code, message
Show "jk.String = ""abc"" -> jk.Int", ignored
Show "jk.GetError code, message", code & "  """ & message & """"
jk.Int = 3
Show "after jk.Int = 3, GetErrorCode", jk.GetErrorCode & "  (a success does not clear it)"

Title "Dates are time nodes; they read back as dates, as day numbers or as text:"
jk.Date = DateSerial(2012, 4, 27) + TimeSerial(12, 0, 0)
Show "jk.Date = 2012-04-27 12:00 -> jk.Type", jk.Type & "  (4: date-time)"
Show "                   jk.Double", jk.Double
Show "                   jk.String", jk.String
Show "                   Year(jk.Date)", Year(jk.Date)

Title "Whole values: arrays become lists, and lists come back as arrays:"
Dim v
jk.Variant = Array(1, "two", Array(3, 4.5))
Show "jk.Variant = Array(1, ""two"", Array(3, 4.5))", jk.Type & "  (128: list)"
Show "                   jk.NItems", jk.NItems
Show "                   jk.String", jk.String
v = jk.Variant
Show "v = jk.Variant -> UBound(v)", UBound(v)
Show "                   v(2)(1)", v(2)(1)
Show "jk.SetArray(""I4"", Array(1, 2, 3))", jk.SetArray("I4", Array(1, 2, 3))
Show "                   jk.Type, jk.Size", jk.Type & ", " & jk.Size & "  (65: integer array of 4-byte elements)"
Show "                   jk.NItems, jk.String", jk.NItems & ", " & jk.String

Title "A tree: a list of three items and two children, walked with the reference:"
jk.Id = 0
Show "jk.CreateList()", jk.CreateList()
jk.AddListItem -1
jk.AddListItem -1
jk.AddListItem -1
jk.AddChild -1
jk.AddChild -1
Show "jk.NItems, jk.NChildren", jk.NItems & ", " & jk.NChildren
Show "jk.SetRefPath(""X=0"")", jk.SetRefPath("X=0")
jk.RefInt = 10
Show "jk.RefMoveNext()", jk.RefMoveNext()
jk.RefString = "twenty"
Show "jk.RefMoveNext()", jk.RefMoveNext()
jk.RefDouble = 2.5
Show "jk.RefType, jk.RefSize", jk.RefType & ", " & jk.RefSize & "  (3: real of 8 bytes)"
Show "jk.RefMovePrevious(), jk.RefString", jk.RefMovePrevious() & ", " & jk.RefString
Show "jk.String", jk.String
Show "jk.SetRefPath(""X=3"")", jk.SetRefPath("X=3") & "  (the first child comes after the items)"
jk.RefId = 100
Show "jk.RefMoveNext()", jk.RefMoveNext()
jk.RefId = 200
jk.RefInt64 = 2 ^ 40
Show "jk.RefInt64 = 2^40 -> CStr(jk.RefInt64)", CStr(jk.RefInt64)
Show "jk.RefAddChild(-1), jk.RefNChildren", jk.RefAddChild(-1) & ", " & jk.RefNChildren
Show "jk.RefMoveDown(""X=0"")", jk.RefMoveDown("X=0")
Show "jk.RefCreateList()", jk.RefCreateList()
jk.RefAddListItem -1
jk.RefAddListItem -1
Show "2 x jk.RefAddListItem -> jk.RefNItems", jk.RefNItems
Show "jk.RefRemoveListItem(0), jk.RefNItems", jk.RefRemoveListItem(0) & ", " & jk.RefNItems
Show "jk.RefMoveUp(), jk.RefId", jk.RefMoveUp() & ", " & jk.RefId
Show "jk.RefRemoveChild(0), jk.RefNChildren", jk.RefRemoveChild(0) & ", " & jk.RefNChildren
Show "jk.SetRefPath("" 200 "")", jk.SetRefPath(" 200 ") & "  (by id; spaces are allowed)"
jk.RefVariant = Array("x", "y")
Show "jk.RefVariant = Array(""x"", ""y"")", jk.RefType & ", " & jk.RefNItems & " items, id " & jk.RefId & " kept"
v = jk.RefVariant
Show "                   jk.RefVariant(1)", v(1)
Show "jk.SetRefArray(""U1"", Array(7, 8))", jk.SetRefArray("U1", Array(7, 8)) & ", " & jk.RefType & ", " & jk.RefString & "  (66: byte array)"
jk.RefDate = #2000-01-01#
Show "jk.RefDate = #2000-01-01# -> jk.RefDate", Year(jk.RefDate) & "-" & Month(jk.RefDate) & "-" & Day(jk.RefDate)
Show "jk.RemoveListItem(0), jk.NItems", jk.RemoveListItem(0) & ", " & jk.NItems
Show "jk.RemoveChild(-1), jk.NChildren", jk.RemoveChild(-1) & ", " & jk.NChildren & "  (the last member)"

Title "A subtree handed to a second control, by token, without copying:"
Dim other
Set other = CreateChecked("JKVARIANTOCX.JkVariantCtrl.1")
jk.SetRefPath "X=0"
other.jkvar = jk.RefJkvar
Show "other.jkvar = jk.RefJkvar -> other.String", other.String
other.jkvar = jk.jkvar
Show "other.jkvar = jk.jkvar -> other.NItems", other.NItems & "  (the whole tree, shared)"
other.SetRefPath "X=0"
other.RefString = "changed by other"
Show "other.RefString = ... -> jk.RefString", jk.RefString

Title "The value as JSON text: saved to a file and restored, ids and children with it:"
Dim text, fso, path, file, saved, restored
Set text = CreateChecked("JKVARIANTOCX.JkVariantText.1")
saved = text.ToJson(jk.jkvar)
Show "text.ToJson(jk.jkvar)", saved
Set fso = CreateObject("Scripting.FileSystemObject")
path = fso.BuildPath(fso.GetSpecialFolder(2), "tour.json")
Set file = fso.CreateTextFile(path, True, True)  ' the script writes the file, as Unicode
file.Write text.ToJson(jk.jkvar, 2)
file.Close
Set file = fso.OpenTextFile(path, 1, False, -1)
Set restored = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
restored.jkvar = text.FromJson(file.ReadAll)
file.Close
fso.DeleteFile path
Show "restored.jkvar = text.FromJson(...)", "NItems " & restored.NItems & ", NChildren " & restored.NChildren
Show "text.ToJson(restored.jkvar) = saved", text.ToJson(restored.jkvar) = saved
Show "text.FromJson(""[1, 2"")", text.FromJson("[1, 2")
Show "text.GetErrorString()", text.GetErrorString()

Title "Errors of the reference: no such node, and no index before the first:"
Show "jk.SetRefPath(""300"")", jk.SetRefPath("300")
Show "jk.GetErrorCode(), jk.GetErrorString()", jk.GetErrorCode() & ", " & jk.GetErrorString()
Show "jk.RefMovePrevious()", jk.RefMovePrevious()
Show "jk.GetErrorString()", jk.GetErrorString()

Title "Type, Size, NItems and NChildren are read-only:"
On Error Resume Next
jk.Type = 3
Show "jk.Type = 3", "error " & (Err.Number And &HFFFF&) & ": " & Err.Description
Err.Clear
On Error GoTo 0

Title "The node object: members by name or by position, For Each, a tree shared with a control:"
Dim doc, first, key, record, seen
Set doc = CreateChecked("JKVARIANTOCX.JkVariantNode.1")
Show "doc.FromJson(...)", doc.FromJson("{""items"":[{""name"":""pen"",""qty"":2}," & _
                                       "{""name"":""ink"",""qty"":5,""ok"":true}],""page"":1}")
Show "doc(""items"")(1)(""name"")", doc("items")(1)("name")
Show "doc(""items"").Count, doc(""items"")(1)(""ok"")", doc("items").Count & ", " & doc("items")(1)("ok")
seen = ""
For Each key In doc
  seen = seen & key & " "
Next
Show "For Each key In doc", seen & " (an object: its names)"
seen = ""
For Each record In doc("items")
  seen = seen & record("name") & " "
Next
Show "For Each record In doc(""items"")", seen & " (a list: its members)"
Show "IsEmpty(doc(""nothing"")), GetErrorCode", IsEmpty(doc("nothing")) & ", " & doc.GetErrorCode() & "  (3: no such name)"
Set first = doc("items")(0)
first("qty") = 3
first("tags") = Array("red", "blue")
Show "first(""qty"") = 3, first(""tags"") = ...", doc.ToJson()
jk.jkvar = doc.jkvar
jk.SetRefPath "'items'/X=1/'qty'"
jk.RefInt = 6
Show "jk.jkvar = doc.jkvar: jk.RefInt = 6", doc("items")(1)("qty") & "  (one tree: doc sees it)"

WScript.Echo ""
WScript.Echo "End of the tour."
