' JSON objects from VBScript: a service's response read through the text object and walked with
' paths that name members (percent-encoded names, ,X=n among members of one name, '' for unnamed
' ones), booleans as the control answers for them, a change in place written back under its key, and
' compact texts that write back exactly as they were read.
Const PLANNED = 82

Dim text, jk, other, scratch
Set text = CreateObject("JKVARIANTOCX.JkVariantText")
Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl")
Set other = CreateObject("JKVARIANTOCX.JkVariantCtrl")
Set scratch = CreateObject("JKVARIANTOCX.JkVariantCtrl")

' Backquotes stand for the double quotes of a JSON text.
Function J(s)
  J = Replace(s, "`", """")
End Function

' The text of a JSON string's escapes ("\u00e9"): Wine's VBScript has no ChrW, so characters beyond
' ASCII come from the reader (the JScript twin checks their units).
Function Wide(escaped)
  scratch.jkvar = text.FromJson("""" & escaped & """")
  Wide = scratch.String
End Function

' The text a JSON text writes back as, or "refused <code>".
Function Again(json)
  Dim t
  t = text.FromJson(json)
  If t = 0 Then
    Again = "refused " & text.GetErrorCode()
  Else
    Again = text.ToJson(t)
  End If
End Function

' A service's response: two records, each an object of named members.
Dim response
response = J("{`data`:{`items`:[{`id`:1,`name`:`a\u00e9`,`ok`:true,`tags`:[`x`,`y`],`n`:null}," & _
             "{`id`:2,`name`:`b`,`ok`:false,`tags`:[],`n`:null}]},`meta`:{`next`:null}}")
jk.jkvar = text.FromJson(response)
Check "response read", text.GetErrorCode(), 0
Check "response: no error", jk.GetErrorCode(), 0
Check "an object is a list", jk.Type, 128
Check "its members", jk.NItems, 2
Check "second record's name", jk.SetRefPath("'data'/'items'/X=1/'name'"), True
Check "second record's name: text", jk.RefString, "b"
jk.SetRefPath "'data'/'items'/X=0/'name'"
Check "an escaped name read", jk.RefString, "a" & Wide("\u00e9")
Check "an escaped name read: length", Len(jk.RefString), 2
Check "a wide text", jk.RefType, 131
jk.SetRefPath "'data'/'items'/X=0/'tags'/X=1"
Check "second tag", jk.RefString, "y"
jk.SetRefPath "'data'/'items'"
Check "records", jk.RefNItems, 2
Check "members of a record", jk.SetRefPath("'data'/'items'/X=1") And jk.RefNItems = 5, True

' From one record to the next, and past the last.
jk.SetRefPath "'data'/'items'/X=0"
Check "next record", jk.RefMoveNext(), True
Check "next record: there", jk.RefMoveDown("'id'") And jk.RefInt = 2, True
jk.SetRefPath "'data'/'items'/X=1"
Check "past the last record", jk.RefMoveNext(), False
Check "past the last record: code", jk.GetErrorCode(), 3
Check "past the last record: kept", jk.RefMoveDown("'name'") And jk.RefString = "b", True

' A name the response does not have: no node, the reference where it was.
jk.SetRefPath "'meta'"
Check "missing name", jk.SetRefPath("'data'/'missing'"), False
Check "missing name: code", jk.GetErrorCode(), 3
Check "missing name: text", Left(jk.GetErrorString(), 7), "jksd7: "
Check "missing name: reference kept", jk.RefNItems, 1
Check "missing name: reference on 'meta'", jk.RefMoveDown("'next'") And jk.RefType = 0, True
Check "a name in another case", jk.SetRefPath("'Data'"), False
Check "a name in another case: code", jk.GetErrorCode(), 3
Check "a name past the members of its name", jk.SetRefPath("'data',X=1"), False
Check "unnamed members: none", jk.SetRefPath("''"), False

' Booleans: true and false read as 2-byte integers -1 and 0, just what a put of VT_BOOL True makes.
other.Variant = True
jk.SetRefPath "'data'/'items'/X=0/'ok'"
Check "true: type", jk.RefType, 1
Check "true: type as a VT_BOOL put's", jk.RefType, other.Type
Check "true: size", jk.RefSize, 2
Check "true: size as a VT_BOOL put's", jk.RefSize, other.Size
Check "true: RefInt", jk.RefInt, -1
Check "true: RefVariant", TypeName(jk.RefVariant) & " " & jk.RefVariant, "Integer -1"
Check "true: as a VT_BOOL put's", TypeName(other.Variant) & " " & other.Variant, "Integer -1"
jk.SetRefPath "'data'/'items'/X=1/'ok'"
Check "false: RefInt", jk.RefInt, 0
Check "false: RefVariant", TypeName(jk.RefVariant) & " " & jk.RefVariant, "Integer 0"
Check "null", jk.SetRefPath("'data'/'items'/X=1/'n'"), True
Check "null: type", jk.RefType, 0
Check "null: RefVariant", IsNull(jk.RefVariant), True

' A value changed in place by its path: written back under its key, in its place.
Check "id changed", jk.SetRefPath("'data'/'items'/X=0/'id'"), True
jk.RefInt = 5
Check "changed id read", jk.RefInt, 5
Check "changed id written under its key", text.ToJson(jk.jkvar), Replace(Replace(response, "{""id"":1,", "{""id"":5,"), "a\u00e9", "a" & Wide("\u00e9"))
' A VT_BOOL put makes a plain 2-byte integer, no boolean: written as the typed I2 under its key.
jk.SetRefPath "'data'/'items'/X=1/'ok'"
jk.RefVariant = True
Check "VT_BOOL put written", InStr(text.ToJson(jk.jkvar), J("`ok`:{`#jk`:`I2`,`value`:-1}")) > 0, True
jk.SetRefPath "'data'/'items'/X=1"
Check "put kept the name", jk.RefMoveDown("'ok'") And jk.RefInt = -1, True

' Names that need percent-encoding, reached by their encoded paths; repeated names by ,X=n; unnamed
' members (key "") by ''.
jk.jkvar = text.FromJson(J("{`caf\u00e9`:1,`a b`:2,`x/y`:3,`tags`:4,`tags`:5,``:6,``:7,`%`:8,`'`:9}"))
Dim table, k
table = Array("'caf%C3%A9'", 1, "'caf%c3%a9'", 1, "'a%20b'", 2, "'x%2Fy'", 3, "'tags'", 4, "'tags',X=1", 5, _
              "X=1,'tags'", 5, "''", 6, "'',X=1", 7, "'%25'", 8, "'%27'", 9)
For k = 0 To UBound(table) Step 2
  Check "path " & table(k), jk.SetRefPath(table(k)) And jk.RefInt = table(k + 1), True
Next
Check "'tags',X=2", jk.SetRefPath("'tags',X=2"), False
Check "'tags',X=2: code", jk.GetErrorCode(), 3
Check "unencoded / in a name", jk.SetRefPath("'x/y'"), False
Check "unencoded / in a name: code", jk.GetErrorCode(), 22
Check "a name not encoded, beyond ASCII", jk.SetRefPath("'caf" & Wide("\u00e9") & "'"), False
Check "a name not encoded, beyond ASCII: code", jk.GetErrorCode(), 22
Check "cut-short UTF-8 in a name", jk.SetRefPath("'caf%C3'"), False
Check "cut-short UTF-8 in a name: code", jk.GetErrorCode(), 22

' Compact texts write back exactly as they were read.
Dim same
same = Array(J("{`a`:1,`a`:2,`b`:{`a`:[]}}"), J("{``:1,`k`:{``:[``]}}"), _
             J("{`caf") & Wide("\u00e9") & J("`:`") & Wide("\u65e5\u672c") & J("`,`") & Wide("\ud83d\ude00") & J("`:0}"), _
             J("[true,false,null]"), J("{`t`:true,`f`:false,`n`:null}"), _
             J("[9223372036854775807,9223372036854775808,18446744073709551615,-9223372036854775808]"), _
             J("{`big`:18446744073709551615}"), J("[1.5,-0.0,1e21]"), J("[[[]],[1,[2,[3,{}]]],{`a`:[{}]}]"), _
             J("{`type`:`Feature`,`id`:`x`}"), J("{`#jk`:`I4`,`value`:7}"), J("{`id`:7,`type`:`I4`,`value`:42}"), _
             J("{`#jk`:`OBJECT`,`items`:[]}"), "{}", "[]")
For Each k In same
  Check "round trip " & k, Again(k), k
Next
Check "-0 writes as -0.0", Again("-0"), "-0.0"
Check "-0 in an object", Again(J("{`z`:-0}")), J("{`z`:-0.0}")

' A text with typed keys that the writer would not give is the plain object it is; the writer's own
' text of a 2-byte integer is that integer.
jk.jkvar = text.FromJson(J("{`#jk`:`I4`,`value`:7}"))
Check "#jk object: a list", jk.Type & " " & jk.NItems, "128 2"
Check "#jk object: its #jk member", jk.SetRefPath("'%23jk'") And jk.RefString = "I4", True
jk.jkvar = text.FromJson(J("{`#jk`:`I2`,`value`:3}"))
Check "typed I2", jk.Type & " " & jk.Size & " " & jk.Int, "1 2 3"

Finish "vbs json names"
