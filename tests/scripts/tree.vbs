' A tree of children and lists as a VBScript user builds it: walk it with the moves, change values in
' place, hand a subtree to a second control.
' Run joined after harness.vbs, which gives Option Explicit, Check and Finish.

' Checks this script makes: it passes only when exactly this many ran, and all passed.
Const PLANNED = 70

Dim jk, other, code, text, ok
Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")

' A list of three items and two children with ids 100 and 200.
Check "CreateList", jk.CreateList(), True
Check "first item", jk.AddListItem(-1), True
Check "second item", jk.AddListItem(-1), True
Check "third item", jk.AddListItem(-1), True
Check "three items", jk.NItems, 3
Check "first child", jk.AddChild(-1), True
Check "second child", jk.AddChild(-1), True
Check "two children", jk.NChildren, 2
Check "the root is a list", jk.Type, 128

' Fill the items through the reference.
Check "to the first item", jk.SetRefPath("X=0"), True
jk.RefInt = 10
Check "to the second item", jk.RefMoveNext(), True
jk.RefString = "twenty"
Check "to the third item", jk.RefMoveNext(), True
jk.RefDouble = 2.5
Check "the third item holds a real", jk.RefType, 3

' The children come after the items among the root's members.
Check "to the first child", jk.SetRefPath("X=3"), True
jk.RefId = 100
Check "to the second child", jk.RefMoveNext(), True
jk.RefId = 200
jk.RefInt = 7
Check "a grandchild", jk.RefAddChild(-1), True
Check "one grandchild", jk.RefNChildren, 1
Check "down to the grandchild", jk.RefMoveDown("X=0"), True
jk.RefString = "deep"
Check "up again", jk.RefMoveUp(), True
Check "back at child 200", jk.RefId, 200
Check "up to the root", jk.RefMoveUp(), True
Check "at the root", jk.RefType, 128

' Read by path, with spaces, ids and indexes.
Check "path with spaces", jk.SetRefPath(" 200 / X=0 "), True
Check "the grandchild's text", jk.RefString, "deep"
Check "second item by index", jk.SetRefPath("X=1"), True
Check "the second item's text", jk.RefString, "twenty"
Check "first item", jk.SetRefPath("X=0"), True
Check "the first item's value", jk.RefInt, 10

' Errors: no such node, and moving before the first index.
ok = jk.SetRefPath("300")
Check "no member has id 300", ok, False
Check "a path that names no node", jk.GetErrorCode(), 3
Check "the reference stayed", jk.RefInt, 10
Check "nothing before X=0", jk.RefMovePrevious(), False
Check "GetError", jk.GetError(code, text), True
Check "Start index reached has code 22", code, 22
Check "the text of the start index", text, "Start index reached"

' The index qualifier is decimal, as the moves edit it: in hexadecimal it is a syntax error, which
' the whole path is checked for before it is followed (no member has id 3).
Check "a hexadecimal index qualifier", jk.SetRefPath("3/X=0x10"), False
Check "is a syntax error", jk.GetErrorCode(), 22
Check "the reference stays", jk.RefInt, 10
Check "as is a qualifier of two numbers", jk.SetRefPath("X=1x10"), False
Check "also a syntax error", jk.GetErrorCode(), 22
Check "a hexadecimal id still selects", jk.SetRefPath("0xC8,X=0"), True
Check "child 200", jk.RefId, 200
Check "back to the first item", jk.SetRefPath("X=0"), True

' In place: the item keeps its place and id.
jk.RefInt = 11
Check "again the first item", jk.SetRefPath("X=0"), True
Check "changed in place", jk.RefInt, 11
Check "items have id 0", jk.RefId, 0

' Hand child 200 to a second control, without copying.
Check "to child 200", jk.SetRefPath("200"), True
Set other = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
other.jkvar = jk.RefJkvar
Check "the received node's id", other.Id, 200
Check "the received node's value", other.Int, 7
Check "its child came along", other.NChildren, 1
other.Int = 8   ' replaces the second control's root only
Check "the first control keeps its node", jk.RefInt, 7
other.jkvar = jk.RefJkvar
Check "the grandchild in the second control", other.SetRefPath("X=0"), True
other.RefString = "shared"
Check "the grandchild in the first control", jk.RefMoveDown("X=0"), True
Check "a change through one control is seen through the other", jk.RefString, "shared"

' A token is redeemed once.
Dim token
token = jk.jkvar
other.jkvar = token
other.jkvar = token
Check "a second redemption fails", other.GetErrorCode(), 22
Check "the second control holds the whole tree now", other.NItems, 3

' Removing the member at the reference leaves the reference where it was.
Check "to the third item", jk.SetRefPath("X=2"), True
Check "remove it", jk.RemoveListItem(2), True
Check "two items left", jk.NItems, 2
Check "the reference still holds the removed item", jk.RefDouble, 2.5

'' Dates, at the root and in place at the reference.
Dim dates
Set dates = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
dates.Date = DateSerial(2012, 4, 27) + TimeSerial(12, 0, 0)
Check "a date at the root", dates.Date, DateSerial(2012, 4, 27) + TimeSerial(12, 0, 0)
Check "its type", dates.Type, 4
Check "a date reads as its day number", dates.Double, 41026.5
dates.Date = #1899-12-29 06:00:00#
Check "before 1899-12-30 the time is subtracted", dates.Double, -1.25
Check "a list for dates", dates.CreateList(), True
Check "with one item", dates.AddListItem(-1), True
Check "at the item", dates.SetRefPath("X=0"), True
dates.RefInt = 5
dates.RefDate = #2000-01-01#
Check "the item became a date", dates.RefType, 4
Check "the item's date", dates.RefDate, #2000-01-01#
Check "the item's id stayed", dates.RefId, 0

Finish "vbs tree"
