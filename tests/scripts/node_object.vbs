' The node object from VBScript: a document read from JSON and walked by chained default members,
' changed in place, members added and removed, enumerated with For Each, shared with a control by
' tokens, and written back.

' Checks this script makes: it passes only when exactly this many ran, and all passed.
Const PLANNED = 37

Dim doc, items, first, jk, other
Set doc = CreateObject("JKVARIANTOCX.JkVariantNode")
Check "new: empty object", doc.ToJson(), "{}"
Check "new: object", doc.IsObject, True

Check "read", doc.FromJson("{""data"":{""items"":[{""name"":""first"",""n"":1,""ok"":true}," & _
      "{""name"":""second"",""n"":2.5,""ok"":false,""none"":null}],""total"":2},""status"":""ok""}"), True
Check "chained", doc("data")("items")(0)("name"), "first"
Check "chained: second", doc("data")("items")(1)("name"), "second"
Check "by Item", doc.Item("data").Item("total"), 2
Check "real", doc("data")("items")(1)("n"), 2.5
Check "boolean", doc("data")("items")(0)("ok"), True
Check "boolean: type", TypeName(doc("data")("items")(1)("ok")), "Boolean"
Check "null", IsNull(doc("data")("items")(1)("none")), True
Check "container: an object", IsObject(doc("data")("items")), True
Check "count", doc("data")("items").Count, 2
Check "name of a member", doc("data").Name, "data"
Check "exists", doc("data").Exists("total"), True
Check "exists not", doc("data").Exists("Total"), False

' A missing name reads Empty and records why; no error stops the script.
Check "missing: empty", IsEmpty(doc("nothing")), True
Check "missing: code", doc.GetErrorCode(), 3
Check "out of range: empty", IsEmpty(doc("data")("items")(2)), True

' Puts write in place and add missing names; objects of one node see each other's changes. (Wine's
' VBScript cannot assign to a chained call, items(0)("n") = 10: the put goes to a variable's object.)
Set items = doc("data")("items")
Set first = items(0)
first("n") = 10
Check "put through a member object", doc("data")("items")(0)("n"), 10
doc("status") = "done"
doc("added") = True
doc.Add "list", Array(1, "two")
Check "added list", doc("list")(1), "two"
Check "remove", doc.Remove("total"), False
Check "remove: code", doc.GetErrorCode(), 3
Check "remove from data", doc("data").Remove("total"), True
Check "written back", doc.ToJson(), "{""data"":{""items"":[{""name"":""first"",""n"":10,""ok"":true}," & _
      "{""name"":""second"",""n"":2.5,""ok"":false,""none"":null}]},""status"":""done"",""added"":true,""list"":[1,""two""]}"

' For Each yields an object's names, as a dictionary yields its keys, and any other node's members
' as Item gives them, as a collection yields its items.
Dim key, record, names, total
names = ""
For Each key In doc
  names = names & key & ","
Next
Check "for each: names", names, "data,status,added,list,"
names = ""
total = 0
For Each record In items
  names = names & record("name") & ","
  total = total + record("n")
Next
Check "for each: members", names, "first,second,"
Check "for each: values", total, 12.5
Dim keys
keys = doc.Keys()   ' Wine's VBScript has no Join
Check "keys", UBound(keys) & " " & keys(0) & " " & keys(3), "3 data list"
Check "path", doc.Path("X=0/X=0/X=1")("name"), "second"
Check "path: value", doc.Path("X=0/X=0/X=1/X=0").Value, "second"
Check "path: none", doc.Path("X=9") Is Nothing, True

' A control shares the node of a member object through a token, and the other way round.
Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
jk.jkvar = items.jkvar
Check "control: items", jk.NItems, 2
jk.SetRefPath "X=1/X=0"
jk.RefString = "changed"
Check "object sees the control", items(1)("name"), "changed"
Set other = CreateObject("JKVARIANTOCX.JkVariantNode.1")
jk.Variant = Array(5, 6, 7)
other.jkvar = jk.jkvar
Check "object of a control's root", other.Count, 3
other.RemoveAll
Check "removed all", jk.NItems, 0
Check "no error on the way", other.GetErrorCode(), 0
' Set puts a node object's node itself, shared: the control's changes show through the member.
Set doc("shared") = other
jk.AddListItem -1
Check "set: shared", doc("shared").Count, 1

Finish "vbs node object"
