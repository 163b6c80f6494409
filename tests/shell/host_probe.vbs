' Run in each script host by the side-by-side and release tests: creates the control by the ProgID
' given as the one argument (by default "JKVARIANTOCX.JkVariantCtrl.1") and the text object, and
' reports the host's processor architecture, what the control read back, and the text object's JSON
' of the control's value, on one line.
On Error Resume Next
Dim arch, progId, jk, text, line
arch = CreateObject("WScript.Shell").Environment("PROCESS")("PROCESSOR_ARCHITECTURE")
progId = "JKVARIANTOCX.JkVariantCtrl.1"
If WScript.Arguments.Count > 0 Then progId = WScript.Arguments(0)
Set jk = CreateObject(progId)
If Err.Number <> 0 Then
  line = arch & ": no control (error " & Err.Number & ")"
Else
  jk.Int = 42
  line = arch & ": control read back " & jk.Int & ", error " & jk.GetErrorCode
End If
Err.Clear
Set text = CreateObject("JKVARIANTOCX.JkVariantText.1")
If Err.Number <> 0 Then
  line = line & "; no text object (error " & Err.Number & ")"
ElseIf IsObject(jk) Then
  line = line & "; text " & text.ToJson(jk.jkvar) & ", error " & text.GetErrorCode
Else
  line = line & "; text object without a control"
End If
WScript.Echo line
