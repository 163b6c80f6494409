' Keeping values one by one, from VBScript: the control node by node (AddChild, SetRefPath "X=" & i,
' RefId, RefInt; read back by id with SetRefPath and RefInt) against Scripting.Dictionary (Add; read
' back by key). Prints the best time per value of each at three sizes, their ratio, and how the cost per
' value grows with the size.
Option Explicit

Function Elapsed(started)
  Elapsed = Timer - started
  If Elapsed < 0 Then Elapsed = Elapsed + 86400  ' past midnight
End Function

' Timer counts in steps of 1/64 s under Wine: each measurement keeps rounds of n values until it
' has kept 100,000, so that it lasts far longer than a step. The time returned is that of one round.
Function Rounds(n)
  Rounds = 100000 \ n
  If Rounds < 1 Then Rounds = 1
End Function

Function KeepInControl(n)
  Dim jk, i, total, started, round
  Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
  started = Timer
  For round = 1 To Rounds(n)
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
    If total <> 3 * (CDbl(n) * (n - 1) / 2) Then WScript.Echo "the control gave back a wrong total: " & total
  Next
  KeepInControl = Elapsed(started) / Rounds(n)
End Function

' Wine's dictionary refuses numeric keys after a few hundred of them: string keys.
Function KeepInDictionary(n)
  Dim d, i, total, started, round
  started = Timer
  For round = 1 To Rounds(n)
    Set d = CreateObject("Scripting.Dictionary")
    For i = 0 To n - 1
      d.Add "k" & i, 3 * i
    Next
    total = 0
    For i = 0 To n - 1
      total = total + d("k" & i)
    Next
    If total <> 3 * (CDbl(n) * (n - 1) / 2) Then WScript.Echo "the dictionary gave back a wrong total: " & total
  Next
  KeepInDictionary = Elapsed(started) / Rounds(n)
End Function

' The best of three runs, as the other benchmarks take: a shared machine only ever adds time.
Function BestInControl(n)
  Dim k, t
  BestInControl = KeepInControl(n)
  For k = 2 To 3
    t = KeepInControl(n)
    If t < BestInControl Then BestInControl = t
  Next
End Function

Function BestInDictionary(n)
  Dim k, t
  BestInDictionary = KeepInDictionary(n)
  For k = 2 To 3
    t = KeepInDictionary(n)
    If t < BestInDictionary Then BestInDictionary = t
  Next
End Function

Dim sizes, n, lastSize, control, dictionary, firstControl, firstDictionary, firstSize
sizes = Array(5000, 20000, 100000)
' A first round unmeasured: loading the control and its library is no cost per value.
control = KeepInControl(100)
dictionary = KeepInDictionary(100)
WScript.Echo "10. Values kept one by one from VBScript, us per value: control, Scripting.Dictionary, ratio"
For Each n In sizes
  control = BestInControl(n)
  dictionary = BestInDictionary(n)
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
