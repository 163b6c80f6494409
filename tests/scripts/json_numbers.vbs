' Number texts that once crashed or misread the text object's reader, from VBScript: each reads to
' its nearest real (or is refused with 34 past the largest one) and writes back with the fewest
' digits; lone surrogate escapes read and write back as escapes. Then hundreds of long and edge
' number texts, each read or refused: the script reaching its last line shows the host alive.
Const PLANNED = 28

Dim text
Set text = CreateObject("JKVARIANTOCX.JkVariantText.1")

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

Check "tiny with a long mantissa", Again("1.11111111111111111e-342"), "0.0"
Check "348 zeros after the point", Again("0." & String(348, "0") & "1"), "0.0"
Check "347 zeros after the point", Again("0." & String(347, "0") & "1"), "0.0"
Check "zero, negative exponent", Again("[0e-23]"), "[0.0]"
Check "zero, e-28", Again("0e-28"), "0.0"
Check "minus zero, e-60", Again("-0e-60"), "-0.0"
Check "1.8e308", Again("1.8e308"), "refused 34"
Check "18e307", Again("18e307"), "refused 34"
Check "10e308", Again("10e308"), "refused 34"
Check "100e307", Again("100e307"), "refused 34"
Check "just past the largest", Again("1.7976931348623159e308"), "refused 34"
Check "the largest", Again("1.7976931348623158e308"), "1.7976931348623157e308"
Check "zero, e400", Again("0e400"), "0.0"
Check "minus zero, e400", Again("-0e400"), "-0.0"
Check "zero, e99999", Again("0.0e99999"), "0.0"
Check "one behind 400 zeros", Again("1" & String(400, "0") & "e-400"), "1.0"
Check "1e-324", Again("1e-324"), "0.0"
Check "2e-324", Again("2e-324"), "0.0"
Check "fewest digits", Again("[1e23,-1.439999976451246]"), "[1e23,-1.439999976451246]"
Check "the largest U8", Again("18446744073709551615"), "18446744073709551615"
Check "past 64 bits: a real", Again("18446744073709551616"), "18446744073709552000.0"
Check "U8 past 64 bits: a plain object", Again("{""#jk"":""U8"",""value"":18446744073709551616}"), "{""#jk"":""U8"",""value"":18446744073709552000.0}"
Check "the smallest I8", Again("-9223372036854775808"), "-9223372036854775808"
Check "minus zero", Again("-0"), "-0.0"
Check "lone high escape", Again("""\ud800"""), """\uD800"""
Check "lone high inside", Again("""a\udbffb"""), """a\uDBFFb"""
Check "low then high", Again("""\ude00\ud83d"""), """\uDE00\uD83D"""

' Long and edge texts: each is read (and writes a real) or refused past the largest real.
Dim k, answered, json, back
answered = 0
For k = 300 To 420
  For Each json In Array("0." & String(k, "0") & "1", "1." & String(k, "1") & "e-" & k, _
                         "-" & String(k, "9") & "e-" & (k - 300), "1e" & k, "4." & String(k, "9") & "e-324")
    back = Again(json)
    If back = "refused 34" Or InStr(back, ".") > 0 Or InStr(back, "e") > 0 Then answered = answered + 1
  Next
Next
Check "every long text read or refused", answered, 5 * 121

Finish "vbs json numbers"
