' The text object from VBScript: a tree to JSON and back through controls, with its ids and children,
' an indented form, a save to a file and a restore from it with the script's own file object, an
' object read by its members' names, and the error slot.
Const PLANNED = 27

Dim text, jk, copy, t, json, pretty
Set text = CreateObject("JKVARIANTOCX.JkVariantText.1")
Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
Set copy = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
Check "fresh error code", text.GetErrorCode(), 0

' A tree built with the control: a list of two items with an id, and a child.
jk.CreateList
jk.Id = 300
jk.AddListItem -1
jk.SetRefPath "X=0"
jk.RefInt = 5
jk.AddListItem -1
jk.SetRefPath "X=1"
jk.RefString = "two"
jk.AddChild -1
jk.SetRefPath "X=2"
jk.RefId = 12
jk.RefDouble = 2.5
json = text.ToJson(jk.jkvar)
Check "the tree as text", json, "{""#jk"":""LIST"",""id"":300,""items"":[5,{""#jk"":""STRING"",""value"":""two""}],""children"":[{""#jk"":""R8"",""id"":12,""value"":2.5}]}"

copy.jkvar = text.FromJson(json)
Check "redeemed: no error", copy.GetErrorCode(), 0
Check "copy: id", copy.Id, 300
Check "copy: items", copy.NItems, 2
Check "copy: children", copy.NChildren, 1
copy.SetRefPath "12"
Check "copy: child by id", copy.RefDouble, 2.5
Check "copy as text", text.ToJson(copy.jkvar), json

' Indented: a member a line, and the same tree when read back.
pretty = text.ToJson(jk.jkvar, 2)
Check "indented has lines", InStr(pretty, vbLf) > 0, True
Check "indented by two", InStr(pretty, vbLf & "  ""id"": 300,") > 0, True
copy.jkvar = text.FromJson(pretty)
Check "indented read back", text.ToJson(copy.jkvar), json

' Saved to a file and restored with the script's own file object (UTF-16, as the text is).
Dim fso, path, stream, restored
Set fso = CreateObject("Scripting.FileSystemObject")
path = fso.BuildPath(fso.GetSpecialFolder(2), fso.GetTempName())
Set stream = fso.CreateTextFile(path, True, True)
stream.Write text.ToJson(jk.jkvar, 1)
stream.Close
Set stream = fso.OpenTextFile(path, 1, False, -1)
restored = stream.ReadAll
stream.Close
fso.DeleteFile path
copy.jkvar = text.FromJson(restored)
Check "restored from the file", text.ToJson(copy.jkvar), json

' An object: a list of its members, each found by its name; a boolean reads as -1; keys an older
' form gave meaning to are members like any other, and the text comes back as it was.
json = "{""type"":""I2"",""value"":""seven"",""ok"":true,""tags"":[""x"",""y""],""value"":8}"
copy.jkvar = text.FromJson(json)
Check "object: members", copy.NItems, 5
copy.SetRefPath "'type'"
Check "object: by name", copy.RefString, "I2"
copy.SetRefPath "'value',X=1"
Check "object: second of a name", copy.RefInt, 8
copy.SetRefPath "'ok'"
Check "object: true", copy.RefInt, -1
copy.SetRefPath "'tags'/X=1"
Check "object: down by name", copy.RefString, "y"
Check "object as text", text.ToJson(copy.jkvar), json
Check "object: no error", copy.GetErrorCode(), 0
json = text.ToJson(jk.jkvar)

' Errors: malformed text answers 0 and names the place; a success leaves the slot alone.
Check "malformed", text.FromJson("[1," & vbLf & "2 3]"), 0
Check "malformed: code", text.GetErrorCode(), 22
Check "malformed: text", Left(text.GetErrorString(), 32), "JSON: expected ',' or ']' at lin"
Check "malformed: line", InStr(text.GetErrorString(), "at line 2, column 3") > 0, True
t = jk.jkvar
Check "token written", text.ToJson(t), json
Check "error kept after success", text.GetErrorCode(), 22
Check "token already redeemed", text.ToJson(t), ""
Check "the library's error", Left(text.GetErrorString(), 7), "jksd7: "

Finish "vbs json text"
