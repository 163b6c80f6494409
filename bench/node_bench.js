// The node object against Scripting.Dictionary, from JScript, at 100,000 members: building them with
// Add, an Enumerator over an object's names reading each value and over a list's values (the
// dictionary's over its keys reading each item), 10,000 gets and 10,000 puts by name; then reading
// the API's answer json_bench leaves (api.json) with FromJson and summing one member of every record,
// against Msxml2.DOMDocument loading the same answer as XML (api.xml). Prints the best time of each
// and how many times the node object's speed is the other's.
//   cscript node_bench.js <folder of api.json and api.xml>
var kMembers = 100000, kLookups = 10000, kRounds = 10, kRuns = 3;
var kTotal = 4999950000;  // 0 + 1 + ... + 99,999

function now() { return new Date().getTime() / 1000; }

function readUnicode(path) {
  var file = new ActiveXObject("Scripting.FileSystemObject").OpenTextFile(path, 1, false, -1);
  var text = file.ReadAll();
  file.Close();
  return text;
}

function check(ok, what) {
  if (!ok) { WScript.Echo("node_bench: " + what); WScript.Quit(1); }
}

var keys = [], picks = [], i;
for (i = 0; i < kMembers; i++) keys.push("k" + i);
// The names the gets and puts ask for, spread over the members.
for (i = 0; i < kLookups; i++) picks.push(keys[(i * 7919) % kMembers]);

function newObject() { return new ActiveXObject("JKVARIANTOCX.JkVariantNode"); }

// Each measurement fills `store` (a node object or a dictionary) and times one way of using it, with
// the array of names passed in (a local name, as the loop's own variables are).
function timeAdd(store, names) {
  var started = now();
  for (var i = 0; i < kMembers; i++) store.Add(names[i], i);
  var t = now() - started;
  check(store.Count == kMembers, "Add kept " + store.Count + " members");
  return t;
}

function timeNames(store) {
  var started = now(), total = 0;
  for (var e = new Enumerator(store); !e.atEnd(); e.moveNext()) total += store.Item(e.item());
  var t = now() - started;
  check(total == kTotal, "the names' values summed " + total);
  return t;
}

function timeValues(list) {
  var started = now(), total = 0;
  for (var e = new Enumerator(list); !e.atEnd(); e.moveNext()) total += e.item();
  var t = now() - started;
  check(total == kTotal, "the values summed " + total);
  return t;
}

function timeGets(store, names) {
  var started = now(), total = 0;
  for (var round = 0; round < kRounds; round++)
    for (var i = 0; i < kLookups; i++) total += store.Item(names[i]);
  var t = (now() - started) / kRounds;
  check(total > 0, "the gets read nothing");
  return t;
}

function timePuts(store, names) {
  var started = now();
  for (var round = 1; round <= kRounds; round++)
    for (var i = 0; i < kLookups; i++) store.Item(names[i]) = round;
  var t = (now() - started) / kRounds;
  check(store.Item(names[kLookups - 1]) == kRounds, "the puts did not keep their value");
  check(store.Count == kMembers, "the puts added members");
  return t;
}

// The API's answer: FromJson, then every record's "size" summed.
function timeApiNode(json, sum) {
  var started = now(), doc = newObject();
  check(doc.FromJson(json), "FromJson refused the API's answer: " + doc.GetErrorString());
  var total = 0;
  for (var e = new Enumerator(doc.Item("data").Item("items")); !e.atEnd(); e.moveNext())
    total += e.item().Item("size");
  var t = now() - started;
  sum.node = total;
  return t;
}

function timeApiXml(xml, sum) {
  var started = now();
  // Wine's XML DOM answers no IObjectSafety, which ActiveXObject asks of it; the host's own does not.
  var doc = WScript.CreateObject("Msxml2.DOMDocument.6.0");
  doc.async = false;
  check(doc.loadXML(xml), "loadXML refused the API's answer: " + doc.parseError.reason);
  var total = 0;
  // Wine's JScript enumerates no node list of its DOM: by position.
  var records = doc.selectSingleNode("r/data/items").childNodes;
  for (var i = 0, n = records.length; i < n; i++) total += Number(records.item(i).selectSingleNode("size").text);
  var t = now() - started;
  sum.xml = total;
  return t;
}

function pad(text, width) {
  while (text.length < width) text = " " + text;
  return text;
}

function row(name, node, other, target) {
  while (name.length < 48) name += " ";
  WScript.Echo("    " + name + pad((node * 1000).toFixed(1), 9) + " ms" + pad((other * 1000).toFixed(1), 9) +
               " ms" + pad((other / node).toFixed(2), 7) + " x (target >= " + target + ")");
}

var best = {addN: 1e100, addD: 1e100, namesN: 1e100, namesD: 1e100, valuesN: 1e100, getsN: 1e100,
            getsD: 1e100, putsN: 1e100, putsD: 1e100, apiN: 1e100, apiX: 1e100};
function keep(name, t) { if (t < best[name]) best[name] = t; }

var json = readUnicode(WScript.Arguments(0) + "\\api.json");
var xml = readUnicode(WScript.Arguments(0) + "\\api.xml");
for (var run = 0; run < kRuns; run++) {
  var node = newObject(), dict = new ActiveXObject("Scripting.Dictionary");
  keep("addN", timeAdd(node, keys));
  keep("addD", timeAdd(dict, keys));
  keep("namesN", timeNames(node));
  keep("namesD", timeNames(dict));
  keep("getsN", timeGets(node, picks));
  keep("getsD", timeGets(dict, picks));
  keep("putsN", timePuts(node, picks));
  keep("putsD", timePuts(dict, picks));
  var list = newObject();
  list.FromJson("[]");
  for (i = 0; i < kMembers; i++) list.Add("", i);
  keep("valuesN", timeValues(list));
  node = list = dict = null;
  var sum = {};
  keep("apiN", timeApiNode(json, sum));
  keep("apiX", timeApiXml(xml, sum));
  check(sum.node == sum.xml, "the API's sums differ: " + sum.node + " and " + sum.xml);
}

WScript.Echo("    and from JScript");
WScript.Echo("    " + kMembers + " members, against Scripting.Dictionary");
row("Add of every member", best.addN, best.addD, "1.5");
row("Enumerator over the names, reading each value", best.namesN, best.namesD, "1.5");
row("Enumerator over a list's values", best.valuesN, best.namesD, "1.5");
row(kLookups + " gets by name", best.getsN, best.getsD, "1.5");
row(kLookups + " puts by name", best.putsN, best.putsD, "1.5");
WScript.Echo("    the API's answer (" + (json.length * 2 / 1e6).toFixed(2) + " MB of JSON, " +
             (xml.length * 2 / 1e6).toFixed(2) + " MB of XML), read and one member a record summed");
row("FromJson, against Msxml2.DOMDocument loadXML", best.apiN, best.apiX, "1.0");
