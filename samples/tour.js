// A tour of the JkVariant control from JScript: scalars at the root, a tree of lists and children
// walked with the reference, values changed in place, a subtree handed to a second control, the
// errors, and the node object. Dates and 64-bit integers read back as such are in tour.vbs: the
// JScript engine here cannot read a VT_DATE, or a VT_I8 beyond 32 bits.
//
//   cscript //nologo tour.js
//
// The control must be registered for the script host's bitness (register.cmd, or regsvr32
// JKVARIANT.OCX), with jksd7.dll beside it.

// Creates an object of the module, or says why not and ends the tour: some script hosts end a script
// silently on an error it does not handle.
function createChecked(progId) {
  try {
    return new ActiveXObject(progId);
  } catch (e) {
    WScript.Echo("Cannot create " + progId + " (error 0x" +
                 (e.number >>> 0).toString(16) + (e.message ? ": " + e.message : "") + ").");
    WScript.Echo("Register JKVARIANT.OCX for this script host's bitness: see the README.");
    WScript.Quit(1);
  }
}

var jk = createChecked("JKVARIANTOCX.JkVariantCtrl.1");

function show(what, value) {
  var pad = "                                        ";
  WScript.Echo("  " + (what + pad).substring(0, 40) + value);
}

function title(text) {
  WScript.Echo("");
  WScript.Echo(text);
}

title("The root holds one value; setting a property replaces it:");
jk.Int = 5;
show("jk.Int = 5        -> jk.Int", jk.Int);
show("                     jk.Type, jk.Size", jk.Type + ", " + jk.Size + "  (1: signed integer of 4 bytes)");
jk.Double = 2.5;
show("jk.Double = 2.5   -> jk.Double", jk.Double);
show("                     jk.String", jk.String + "  (read as text)");
show("                     jk.Int", jk.Int + "  (halves round to even)");
jk.String = "hello";
show("jk.String = \"hello\" -> jk.String", jk.String);
show("                     jk.Type, jk.Size", jk.Type + ", " + jk.Size + "  (130: narrow text, with its zero)");
jk.Variant = "wide";
show("jk.Variant = \"wide\" -> jk.Type", jk.Type + "  (131: wide text)");
show("                     jk.Variant", jk.Variant);
jk.Int64 = 1234567;
show("jk.Int64 = 1234567 -> jk.Size", jk.Size + "  (an 8-byte integer)");
show("                     jk.String", jk.String);
jk.Double = 41026.5;
show("jk.Double = 41026.5 -> jk.String", jk.String);
jk.Date = jk.Double;
show("jk.Date = 41026.5 -> jk.String", jk.String + "  (a time node)");
show("                     jk.Type", jk.Type);
jk.Id = 7;
jk.Int = 1;
show("jk.Id = 7; jk.Int = 1 -> jk.Id", jk.Id + "  (new roots take the Id)");

title("A tree: a list of three items and two children:");
jk.Id = 0;
show("jk.CreateList()", jk.CreateList());
jk.AddListItem(-1);
jk.AddListItem(-1);
jk.AddListItem(-1);
jk.AddChild(-1);
jk.AddChild(-1);
show("jk.NItems, jk.NChildren", jk.NItems + ", " + jk.NChildren);
show("jk.SetRefPath(\"X=0\")", jk.SetRefPath("X=0"));
jk.RefInt = 10;
show("jk.RefMoveNext()", jk.RefMoveNext());
jk.RefString = "twenty";
show("jk.RefMoveNext()", jk.RefMoveNext());
jk.RefDouble = 2.5;
show("jk.RefType", jk.RefType + "  (3: real)");
show("jk.RefMovePrevious()", jk.RefMovePrevious());
show("jk.RefString", jk.RefString);
show("jk.String", jk.String + "  (the list as text)");
show("jk.SetRefPath(\"X=3\")", jk.SetRefPath("X=3") + "  (the first child: after the items)");
jk.RefId = 100;
show("jk.RefMoveNext()", jk.RefMoveNext());
jk.RefId = 200;
jk.RefInt = 7;
show("jk.RefAddChild(-1)", jk.RefAddChild(-1));
show("jk.RefNChildren", jk.RefNChildren);
show("jk.RefMoveDown(\"X=0\")", jk.RefMoveDown("X=0"));
jk.RefCreateList();
jk.RefAddListItem(-1);
jk.RefAddListItem(-1);
show("jk.RefCreateList(), 2 x RefAddListItem", jk.RefNItems + " items");
show("jk.RefRemoveListItem(0)", jk.RefRemoveListItem(0));
show("jk.RefNItems", jk.RefNItems);
show("jk.RefMoveUp()", jk.RefMoveUp());
show("jk.RefId", jk.RefId);
show("jk.RefRemoveChild(0)", jk.RefRemoveChild(0));
show("jk.RefNChildren", jk.RefNChildren);
show("jk.SetRefPath(\" 200 \")", jk.SetRefPath(" 200 ") + "  (by id, spaces allowed)");
show("jk.RefInt, jk.RefSize", jk.RefInt + ", " + jk.RefSize);
jk.RefVariant = "in place";
show("jk.RefVariant = \"in place\" -> jk.RefId", jk.RefId + "  (the node keeps its id)");
jk.RefDate = 36526;
show("jk.RefDate = 36526 -> jk.RefString", jk.RefString);
show("jk.RefDouble", jk.RefDouble);
jk.RefInt64 = 1234567;
show("jk.RefInt64 = 1234567 -> jk.RefSize", jk.RefSize + "  (in place, 8 bytes)");
show("jk.RemoveListItem(-1)", jk.RemoveListItem(-1) + "  (the last member: child 200)");
show("jk.RemoveChild(-1)", jk.RemoveChild(-1) + "  (the last member: child 100)");
show("jk.NItems, jk.NChildren", jk.NItems + ", " + jk.NChildren);

title("A subtree handed to a second control, by token, without copying:");
jk.SetRefPath("X=0");
jk.RefInt = 10;
var other = createChecked("JKVARIANTOCX.JkVariantCtrl.1");
other.jkvar = jk.RefJkvar;
show("other.jkvar = jk.RefJkvar -> other.Int", other.Int);
other.Int = 11;
show("other.Int = 11 -> jk.RefInt", jk.RefInt + "  (a new root for other only)");
other.jkvar = jk.jkvar;
show("other.jkvar = jk.jkvar -> other.NItems", other.NItems + "  (the whole tree, shared)");
other.SetRefPath("X=0");
other.RefInt = 12;
show("other.RefInt = 12 -> jk.RefInt", jk.RefInt + "  (one node, two controls)");

title("The value as JSON text, and back into another control:");
var text = createChecked("JKVARIANTOCX.JkVariantText.1");
var saved = text.ToJson(jk.jkvar);
show("text.ToJson(jk.jkvar)", saved);
var restored = new ActiveXObject("JKVARIANTOCX.JkVariantCtrl.1");
restored.jkvar = text.FromJson(saved);
show("restored.jkvar = text.FromJson(saved)", "NItems " + restored.NItems + ", NChildren " + restored.NChildren);
show("text.ToJson(restored.jkvar) == saved", text.ToJson(restored.jkvar) == saved);
var record = new ActiveXObject("JKVARIANTOCX.JkVariantCtrl.1");
record.jkvar = text.FromJson('{"name":"a","tags":["x","y"]}');
show("record.jkvar = text.FromJson(object)", "NItems " + record.NItems + "  (its members, by name)");
record.SetRefPath("'tags'/X=1");
show("record.SetRefPath(\"'tags'/X=1\")", record.RefString);
show("text.FromJson('{\"id\":1')", text.FromJson('{"id":1'));
show("text.GetErrorString()", text.GetErrorString());

title("Arrays: a JScript array is an object, not a SAFEARRAY, so the array members refuse it");
WScript.Echo("(the VBScript tour passes arrays):");
show("jk.SetArray(\"I4\", [1, 2])", jk.SetArray("I4", [1, 2]));
show("jk.GetErrorString()", jk.GetErrorString());
show("jk.SetRefArray(\"U1\", [1, 2])", jk.SetRefArray("U1", [1, 2]));
show("jk.NItems", jk.NItems + "  (the tree is as it was)");

title("Errors: a failing call answers false, 0 or \"\" and keeps the reason:");
show("jk.SetRefPath(\"300\")", jk.SetRefPath("300"));
show("jk.GetErrorCode()", jk.GetErrorCode() + "  (3: no such node)");
show("jk.GetErrorString()", jk.GetErrorString());
show("jk.RefMovePrevious()", jk.RefMovePrevious() + "  (at the first item)");
show("jk.GetErrorString()", jk.GetErrorString());
show("jk.GetError(0, \"\")", jk.GetError(0, "") + "  (JScript passes values: nothing comes back)");
jk.Int = 3;
show("jk.Int = 3 -> jk.GetErrorCode()", jk.GetErrorCode() + "  (a success keeps the last error)");
try {
  jk.Type = 1;
} catch (e) {
  show("jk.Type = 1", "error " + (e.number & 0xFFFF) + ": " + e.description);
}

title("The node object: members by name or by position, new Enumerator, a tree shared with a control:");
var doc = createChecked("JKVARIANTOCX.JkVariantNode.1");
show("doc.FromJson(...)", doc.FromJson('{"items":[{"name":"pen","qty":2},{"name":"ink","qty":5,"ok":true}],"page":1}'));
show("doc(\"items\")(1)(\"name\")", doc("items")(1)("name"));
show("doc.Item(\"items\").Count", doc.Item("items").Count);
var keys = [];
for (var e = new Enumerator(doc); !e.atEnd(); e.moveNext()) keys.push(e.item());
show("new Enumerator(doc)", keys.join(" ") + "  (an object: its names)");
var qty = 0;
for (e = new Enumerator(doc("items")); !e.atEnd(); e.moveNext()) qty += e.item()("qty");
show("new Enumerator(doc(\"items\"))", "qty " + qty + " in all  (a list: its members)");
show("doc(\"nothing\"), doc.GetErrorCode()", doc("nothing") + ", " + doc.GetErrorCode() + "  (3: no such name)");
doc("items")(0).Item("qty") = 3;
doc.Item("page") = 2;
show("doc(\"items\")(0).Item(\"qty\") = 3", doc.ToJson());
jk.jkvar = doc.jkvar;
jk.SetRefPath("'items'/X=1/'qty'");
jk.RefInt = 6;
show("jk.jkvar = doc.jkvar; jk.RefInt = 6", doc("items")(1)("qty") + "  (one tree: doc sees it)");

WScript.Echo("");
WScript.Echo("End of the tour.");
