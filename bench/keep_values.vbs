' Keeping values one by one, from VBScript: the control node by node (AddChild, SetRefPath "X=" & i,
' RefId, RefInt; read back by id with SetRefPath and RefInt) against Scripting.Dictionary (Add; read
' back by key). Prints the time per value of each at three sizes, their ratio, and how the cost per
' value grows with the size.
Option Explicit

Function Elapsed(started)
  Elapsed = Timer - started
  If Elapsed < 0 Then Elapsed = Elapsed + 86400  ' past midnight
End Function

Function KeepInControl(n)
  Dim jk, i, total, started
  Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
  started = Timer
  jk.CreateList
  For i = 0 To n - 1
    jk.AddChild -1
    jk.SetRefPath "X=" & i
    jk.RefId = i + 1
    jk.RefInt = 3 * i
  Next
  total = 0
  For i = 0 To n - 1
    jk.SetRefPath CStr(i + 1)
    total = total + jk.RefInt
  Next
  KeepInControl = Elapsed(started)
  If total <> 3 * (CDbl(n) * (n - 1) / 2) Then WScript.Echo "the control gave back a wrong total: " & total
End Function

' Wine's dictionary refuses numeric keys after a few hundred of them: string keys.
Function KeepInDictionary(n)
  Dim d, i, total, started
  Set d = CreateObject("Scripting.Dictionary")
  started = Timer
  For i = 0 To n - 1
    d.Add "k" & i, 3 * i
  Next
  total = 0
  For i = 0 To n - 1
    total = total + d("k" & i)
  Next
  KeepInDictionary = Elapsed(started)
  If total <> 3 * (CDbl(n) * (n - 1) / 2) Then WScript.Echo "the dictionary gave back a wrong total: " & total
End Function

Dim sizes, n, lastSize, control, dictionary, firstControl, firstDictionary, firstSize
sizes = Array(5000, 20000, 100000)
' A first round unmeasured: loading the control and its library is no cost per value.
control = KeepInControl(100)
dictionary = KeepInDictionary(100)
WScript.Echo "10. Values kept one by one from VBScript, us per value: control, Scripting.Dictionary, ratio"
For Each n In sizes
  control = KeepInControl(n)
  dictionary = KeepInDictionary(n)
  If IsEmpty(firstSize) Then
    firstSize = n
    firstControl = control
    firstDictionary = dictionary
  End If
  lastSize = n
  WScript.Echo "    " & n & " values: " & FormatNumber(control / n * 1e6, 2) & " us, " & _
    FormatNumber(dictionary / n * 1e6, 2) & " us, " & FormatNumber(control / dictionary, 2) & _
    " x (target <= 2.0)"
Next
WScript.Echo "    growth of the cost per value from " & firstSize & " to " & lastSize & ": control " & _
  FormatNumber((control / lastSize) / (firstControl / firstSize), 2) & " x, dictionary " & _
  FormatNumber((dictionary / lastSize) / (firstDictionary / firstSize), 2) & " x"
