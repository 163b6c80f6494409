' A tour of the JkVariant control: what it holds, how it converts, and how it reports errors.
'
'   cscript //nologo tour.vbs
'
' The control must be registered (regsvr32 JKVARIANT.OCX) and jksd7.dll must be found by the
' script host: beside it, in the current directory or on the PATH.
Option Explicit

Dim jk
Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")

Sub Show(what, value)
  WScript.Echo "  " & Left(what & Space(34), 34) & value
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

Title "Type, Size, NItems and NChildren are read-only:"
On Error Resume Next
jk.Type = 3
Show "jk.Type = 3", "error " & (Err.Number And &HFFFF&) & ": " & Err.Description
Err.Clear
On Error GoTo 0

WScript.Echo ""
WScript.Echo "End of the tour."
