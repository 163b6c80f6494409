' The value as JSON text against the XML DOM, from VBScript: the tree json_bench wrote (tree.json) read
' with FromJson and redeemed by a control, and written with ToJson, against Msxml2.DOMDocument loading
' the equivalent XML document (tree.xml) with loadXML and writing it with xml. Prints the best time of
' each and the ratios.
'   cscript json_vs_xml.vbs <folder of tree.json and tree.xml>
Option Explicit

Const kRuns = 3

Function Elapsed(started)
  Elapsed = Timer - started
  If Elapsed < 0 Then Elapsed = Elapsed + 86400  ' past midnight
End Function

Function ReadUnicode(path)
  Dim fso, file
  Set fso = CreateObject("Scripting.FileSystemObject")
  Set file = fso.OpenTextFile(path, 1, False, -1)
  ReadUnicode = file.ReadAll
  file.Close
End Function

Sub Report(name, seconds)
  WScript.Echo Left(name & Space(58), 58) & " " & Right(Space(8) & FormatNumber(seconds * 1000, 1), 8) & " ms"
End Sub

Sub Ratio(name, value)
  WScript.Echo Left(name & Space(58), 58) & " " & Right(Space(8) & FormatNumber(value, 2), 8) & " x"
End Sub

Dim folder, json, xml, text, jk, doc, written, run, started, t
Dim fromJson, toJson, loadXml, xmlOut
folder = WScript.Arguments(0)
json = ReadUnicode(folder & "\tree.json")
xml = ReadUnicode(folder & "\tree.xml")
Set text = CreateObject("JKVARIANTOCX.JkVariantText.1")
' Wine's MSXML answers no IObjectSafety, which CreateObject asks of it; the host's own does not ask.
Set doc = WScript.CreateObject("Msxml2.DOMDocument.6.0")
doc.async = False

fromJson = 1E+100 : toJson = 1E+100 : loadXml = 1E+100 : xmlOut = 1E+100
For run = 1 To kRuns
  Set jk = CreateObject("JKVARIANTOCX.JkVariantCtrl.1")
  started = Timer
  jk.jkvar = text.FromJson(json)
  t = Elapsed(started)
  If t < fromJson Then fromJson = t
  started = Timer
  written = text.ToJson(jk.jkvar)
  t = Elapsed(started)
  If t < toJson Then toJson = t
  If written <> json Then WScript.Echo "ToJson did not give the text back"

  started = Timer
  If Not doc.loadXML(xml) Then WScript.Echo "loadXML refused the document: " & doc.parseError.reason
  t = Elapsed(started)
  If t < loadXml Then loadXml = t
  started = Timer
  written = doc.xml
  t = Elapsed(started)
  If t < xmlOut Then xmlOut = t
Next

WScript.Echo "12. From VBScript, " & FormatNumber(Len(json) * 2 / 1E+6, 2) & " MB of JSON, " & _
             FormatNumber(Len(xml) * 2 / 1E+6, 2) & " MB of XML, " & _
             doc.getElementsByTagName("n").length & " XML elements"
Report "FromJson + jkvar put", fromJson
Report "Msxml2.DOMDocument loadXML", loadXml
Ratio "loadXML / (FromJson + jkvar put)", loadXml / fromJson
Report "ToJson", toJson
Report "Msxml2.DOMDocument xml", xmlOut
Ratio "xml / ToJson", xmlOut / toJson
