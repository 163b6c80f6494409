' The node object against Scripting.Dictionary, from VBScript, at 100,000 members: building them with
' Add, For Each over an object's names reading each value and over a list's values (the dictionary's
' For Each over its keys reading each item), 10,000 gets and 10,000 puts by name; then reading the
' API's answer json_bench leaves (api.json) with FromJson and summing one member of every record,
' against Msxml2.DOMDocument loading the same answer as XML (api.xml). Prints the best time of each and
' how many times the node object's speed is the other's.
'   cscript node_bench.vbs <folder of api.json and api.xml>
Option Explicit

Const kMembers = 100000
Const kLookups = 10000
Const kRounds = 10   ' rounds of kLookups gets or puts: each measurement lasts many of Timer's steps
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

Sub Check(ok, what)
  If Not ok Then WScript.Echo "node_bench: " & what : WScript.Quit 1
End Sub

Dim keys, picks, i
ReDim keys(kMembers - 1)
For i = 0 To kMembers - 1 : keys(i) = "k" & i : Next
' The names the gets and puts ask for, spread over the members.
ReDim picks(kLookups - 1)
For i = 0 To kLookups - 1 : picks(i) = keys((i * 7919) Mod kMembers) : Next
Const kTotal = 4999950000   ' 0 + 1 + ... + 99,999

Function NewObject()
  Set NewObject = CreateObject("JKVARIANTOCX.JkVariantNode")
End Function

Function NewList()
  Set NewList = CreateObject("JKVARIANTOCX.JkVariantNode")
  NewList.FromJson "[]"
End Function

' Each measurement fills `store` (a node object or a dictionary) and times one way of using it. Wine's
' VBScript finds a variable by comparing its name with those of the variables in scope, in order,
' at every use, which costs more than the calls measured: each loop's variables are its function's
' own and declared first, and the arrays of names are passed in.
Function TimeAdd(store, names)
  Dim i, started
  started = Timer
  For i = 0 To kMembers - 1 : store.Add names(i), i : Next
  TimeAdd = Elapsed(started)
  Check store.Count = kMembers, "Add kept " & store.Count & " members"
End Function

Function TimeNames(store)
  Dim k, total, started
  started = Timer
  total = 0
  For Each k In store : total = total + store(k) : Next
  TimeNames = Elapsed(started)
  Check total = kTotal, "For Each over the names summed " & total
End Function

Function TimeValues(list)
  Dim v, total, started
  started = Timer
  total = 0
  For Each v In list : total = total + v : Next
  TimeValues = Elapsed(started)
  Check total = kTotal, "For Each over the values summed " & total
End Function

Function TimeGets(store, names)
  Dim i, total, round, started
  started = Timer
  For round = 1 To kRounds
    total = 0
    For i = 0 To kLookups - 1 : total = total + store(names(i)) : Next
  Next
  TimeGets = Elapsed(started) / kRounds
  Check total > 0, "the gets read nothing"
End Function

Function TimePuts(store, names)
  Dim i, round, started
  started = Timer
  For round = 1 To kRounds
    For i = 0 To kLookups - 1 : store(names(i)) = round : Next
  Next
  TimePuts = Elapsed(started) / kRounds
  Check store(names(kLookups - 1)) = kRounds, "the puts did not keep their value"
  Check store.Count = kMembers, "the puts added members"
End Function

' The API's answer: FromJson, then every record's "size" summed.
Function TimeApiNode(json, ByRef total)
  Dim record, started, doc
  started = Timer
  Set doc = NewObject()
  Check doc.FromJson(json), "FromJson refused the API's answer: " & doc.GetErrorString()
  total = 0
  For Each record In doc("data")("items") : total = total + record("size") : Next
  TimeApiNode = Elapsed(started)
End Function

Function TimeApiXml(xml, ByRef total)
  Dim record, started, doc
  started = Timer
  ' Wine's XML DOM answers no IObjectSafety, which CreateObject asks of it; the host's own does not ask.
  Set doc = WScript.CreateObject("Msxml2.DOMDocument.6.0")
  doc.async = False
  Check doc.loadXML(xml), "loadXML refused the API's answer: " & doc.parseError.reason
  total = 0
  For Each record In doc.documentElement.selectSingleNode("data/items").childNodes
    total = total + CDbl(record.selectSingleNode("size").text)
  Next
  TimeApiXml = Elapsed(started)
End Function

Function Least(a, b)
  If b < a Then Least = b Else Least = a
End Function

Sub Row(name, node, other, target)
  WScript.Echo "    " & Left(name & Space(48), 48) & Right(Space(9) & FormatNumber(node * 1000, 1), 9) & _
               " ms" & Right(Space(9) & FormatNumber(other * 1000, 1), 9) & " ms" & _
               Right(Space(7) & FormatNumber(other / node, 2), 7) & " x (target >= " & target & ")"
End Sub

Dim addN, addD, namesN, namesD, valuesN, getsN, getsD, putsN, putsD, apiN, apiX
Dim run, node, list, dict, json, xml, sumNode, sumXml
addN = 1E+100 : addD = 1E+100 : namesN = 1E+100 : namesD = 1E+100 : valuesN = 1E+100
getsN = 1E+100 : getsD = 1E+100 : putsN = 1E+100 : putsD = 1E+100 : apiN = 1E+100 : apiX = 1E+100
json = ReadUnicode(WScript.Arguments(0) & "\api.json")
xml = ReadUnicode(WScript.Arguments(0) & "\api.xml")
For run = 1 To kRuns
  Set node = NewObject()
  Set dict = CreateObject("Scripting.Dictionary")
  addN = Least(addN, TimeAdd(node, keys))
  addD = Least(addD, TimeAdd(dict, keys))
  namesN = Least(namesN, TimeNames(node))
  namesD = Least(namesD, TimeNames(dict))
  getsN = Least(getsN, TimeGets(node, picks))
  getsD = Least(getsD, TimeGets(dict, picks))
  putsN = Least(putsN, TimePuts(node, picks))
  putsD = Least(putsD, TimePuts(dict, picks))
  Set list = NewList()
  For i = 0 To kMembers - 1 : list.Add "", i : Next
  valuesN = Least(valuesN, TimeValues(list))
  Set node = Nothing : Set list = Nothing : Set dict = Nothing
  apiN = Least(apiN, TimeApiNode(json, sumNode))
  apiX = Least(apiX, TimeApiXml(xml, sumXml))
  Check sumNode = sumXml, "the API's sums differ: " & sumNode & " and " & sumXml
Next

WScript.Echo "13. The node object from VBScript: node object, the other, other / node"
WScript.Echo "    " & kMembers & " members, against Scripting.Dictionary"
Row "Add of every member", addN, addD, "1.5"
Row "For Each over the names, reading each value", namesN, namesD, "1.5"
Row "For Each over a list's values", valuesN, namesD, "1.5"
Row kLookups & " gets by name", getsN, getsD, "1.5"
Row kLookups & " puts by name", putsN, putsD, "1.5"
WScript.Echo "    the API's answer (" & FormatNumber(Len(json) * 2 / 1E+6, 2) & " MB of JSON, " & _
             FormatNumber(Len(xml) * 2 / 1E+6, 2) & " MB of XML), read and one member a record summed"
Row "FromJson, against Msxml2.DOMDocument loadXML", apiN, apiX, "1.0"
