' Run in each script host by the side-by-side and release tests: creates the control by the ProgID
' given as the one argument (by default "JKVARIANTOCX.JkVariantCtrl.1") and reports the host's
' processor architecture and what the control read back, on one line.
On Error Resume Next
Dim arch, progId, jk
arch = CreateObject("WScript.Shell").Environment("PROCESS")("PROCESSOR_ARCHITECTURE")
progId = "JKVARIANTOCX.JkVariantCtrl.1"
If WScript.Arguments.Count > 0 Then progId = WScript.Arguments(0)
Set jk = CreateObject(progId)
If Err.Number <> 0 Then
  WScript.Echo arch & ": no control (error " & Err.Number & ")"
Else
  jk.Int = 42
  WScript.Echo arch & ": control read back " & jk.Int & ", error " & jk.GetErrorCode
End If
