' Whole values in and out as a VBScript user writes them: arrays, Empty, Null, Boolean, Currency,
' Byte and dates through Variant, RefVariant, SetArray and SetRefArray.
' Run joined after harness.vbs, which gives Option Explicit, Check and Finish.

' Checks this script makes: it passes only when exactly this many ran, and all passed.
Const PLANNED = 79

Dim jk, v
Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")

' Nothing held yet: Variant is Empty.
Check "fresh Variant is Empty", IsEmpty(jk.Variant), True

' A nested VBScript array becomes a list of lists, and comes back as one.
jk.Variant = Array(1, "a", Array(2, 3))
Check "a list", jk.Type, 128
Check "three items", jk.NItems, 3
v = jk.Variant
Check "an array again", IsArray(v), True
Check "upper bound", UBound(v), 2
Check "first element", v(0), 1
Check "a VBScript literal 1 is an Integer and stays one", VarType(v(0)), vbInteger
Check "second element", v(1), "a"
Check "nested upper bound", UBound(v(2)), 1
Check "nested element", v(2)(1), 3
Check "as text", jk.String, "[1, a, [2, 3]]"
Check "into the list", jk.SetRefPath("X=2/X=1"), True
Check "an item by path", jk.RefInt, 3

' An empty array is an empty list.
jk.Variant = Array()
Check "empty list", jk.Type, 128
Check "no items", jk.NItems, 0
Check "back as an empty array", UBound(jk.Variant), -1

' Empty and Null make an empty node, which reads back as Null.
jk.Variant = Empty
Check "Empty: type", jk.Type, 0
Check "Empty reads back as Null", IsNull(jk.Variant), True
jk.Variant = Null
Check "Null: type", jk.Type, 0

' Boolean, Currency, Byte, Double, String, Date.
jk.Variant = True
Check "True: a 2-byte integer", jk.Size, 2
Check "True reads as -1", jk.Int, -1
Check "True comes back as an Integer", VarType(jk.Variant), vbInteger
jk.Variant = CCur(1.5)
Check "Currency: 8 bytes", jk.Size, 8
Check "Currency as its raw integer", CStr(jk.Int64), "15000"
jk.Variant = CByte(200)
Check "Byte: unsigned", jk.Type, 2
Check "Byte: 1 byte", jk.Size, 1
Check "Byte comes back as a Byte", VarType(jk.Variant), vbByte
Check "Byte value", jk.Variant, 200
jk.Variant = 2.5
Check "Double", jk.Variant, 2.5
jk.Variant = "text"
Check "String: wide", jk.Type, 131
Check "String: four characters", jk.Size, 4
Check "String back", jk.Variant, "text"
jk.Variant = #2012-04-27 12:00:00#
Check "Date: time node", jk.Type, 4
Check "Date back", jk.Variant, #2012-04-27 12:00:00#
Check "Date comes back as a Date", VarType(jk.Variant), vbDate

' The id of new roots goes to typed values, not to strings.
jk.Id = 9
jk.Variant = 5
Check "an integer takes the id", jk.SetRefPath(""), True
Check "id 9", jk.RefId, 9
jk.Variant = "s"
Check "a string has id 0", jk.RefId, 0

' SetArray builds integer and byte arrays from VBScript arrays.
Check "SetArray I4", jk.SetArray("I4", Array(1, "2", 3.0)), True
Check "an integer array", jk.Type, 65
Check "of 4-byte elements", jk.Size, 4
Check "its text", jk.String, "[1, 2, 3]"
Check "SetArray u1", jk.SetArray("u1", Array(7, 8)), True
Check "a byte array", jk.Type, 66
Check "its bytes", jk.String, "[7, 8]"
Check "300 is no byte", jk.SetArray("U1", Array(300)), False
Check "the error", jk.GetErrorString(), "Unknown type of the buffer."
Check "the root stayed", jk.String, "[7, 8]"
Check "an empty array is refused", jk.SetArray("I4", Array()), False

' In place at the reference: the node keeps its place and id.
Check "a list", jk.CreateList(), True
Check "one item", jk.AddListItem(-1), True
Check "at the item", jk.SetRefPath("X=0"), True
jk.RefId = 4
jk.RefVariant = Array("x", 2.5)
Check "the item became a list", jk.RefType, 128
Check "of two", jk.RefNItems, 2
Check "its id stayed", jk.RefId, 4
v = jk.Variant
Check "seen from the root", v(0)(1), 2.5
jk.RefVariant = "plain"
Check "a string in place keeps the id", jk.RefId, 4
jk.RefVariant = Empty
Check "Empty in place gives id 0", jk.RefId, 0
jk.RefVariant = 1
jk.RefVariant = Null
Check "Null is refused in place", jk.GetErrorString(), "unsupported variant type"
Check "the value stayed", jk.RefInt, 1
jk.RefVariant = #2000-01-01#
Check "a date in place", jk.RefType, 4
Check "SetRefArray", jk.SetRefArray("U1", Array(1, 2, 3)), True
Check "a byte array in place", jk.RefType, 66
Check "three bytes", jk.RefNItems, 3

' A fixed-size array is handed over by reference, and stored like any other.
Dim fixed(2), numbers(1)
fixed(0) = 1
fixed(1) = "b"
fixed(2) = 2.5
jk.Variant = fixed
Check "a fixed-size array: a list", jk.Type, 128
Check "of three items", jk.NItems, 3
v = jk.Variant
Check "its second item", v(1), "b"
Check "its text", jk.String, "[1, b, 2.5]"
numbers(0) = 4
numbers(1) = 5
Check "SetArray of a fixed-size array", jk.SetArray("I4", numbers), True
Check "its elements", jk.String, "[4, 5]"
Check "a list again", jk.CreateList(), True
Check "one item", jk.AddListItem(-1), True
Check "at the item", jk.SetRefPath("X=0"), True
jk.RefVariant = fixed
Check "a fixed-size array in place", jk.RefNItems, 3
Check "SetRefArray of a fixed-size array", jk.SetRefArray("U1", numbers), True
Check "bytes in place", jk.RefString, "[4, 5]"

' The text of a list is whole at any length; an empty list reads [].
jk.Variant = Array(String(100, "a"))
Check "one text of 100 characters", jk.String, "[" & String(100, "a") & "]"
Check "an empty list", jk.CreateList(), True
Check "reads []", jk.String, "[]"

Finish "vbs values"
