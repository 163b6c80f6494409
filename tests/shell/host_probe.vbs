' Run by the side-by-side test in each script host: creates the control and reports the host's
' processor architecture and what the control read back, on one line.
On Error Resume Next
Dim arch, jk
arch = CreateObject("WScript.Shell").Environment("PROCESS")("PROCESSOR_ARCHITECTURE")
Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
If Err.Number <> 0 Then
  WScript.Echo arch & ": no control (error " & Err.Number & ")"
Else
  jk.Int = 42
  WScript.Echo arch & ": control read back " & jk.Int & ", error " & jk.GetErrorCode
End If
