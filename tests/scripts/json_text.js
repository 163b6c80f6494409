// The text object from JScript: JSON read into a control and written back, an indented form, and the
// error slot (JScript has no 64-bit integers and no arrays here: plain values and trees only).

// Checks this script makes: it passes only when exactly this many ran, and all passed.
var PLANNED = 19;

var text = new ActiveXObject("JKVARIANTOCX.JkVariantText.1");
var jk = new ActiveXObject("JKVARIANTOCX.JkVariantCtrl.1");

var json = '{"#jk":"I4","id":7,"value":42,"children":[[1,"a",null],{"#jk":"R8","id":8,"value":0.1}]}';
var token = text.FromJson(json);
check("a token", token !== 0, true);
jk.jkvar = token;
check("redeemed", jk.GetErrorCode(), 0);
check("id", jk.Id, 7);
check("value", jk.Int, 42);
check("children", jk.NChildren, 2);
jk.SetRefPath("8");
check("child by id", jk.RefDouble, 0.1);
check("written back", text.ToJson(jk.jkvar), json);
check("indent 0", text.ToJson(jk.jkvar, 0), json);
check("indented", text.ToJson(jk.jkvar, 3).indexOf('\n   "id": 7,') >= 0, true);

// An object whose keys an older form gave meaning to: a list of its members, found by their names.
var record = '{"id":7,"type":"I4","name":"n\u00e9","ok":false}';
jk.jkvar = text.FromJson(record);
check("object: members", jk.NItems, 4);
jk.SetRefPath("'name'");
check("object: by name", jk.RefString, "n\u00e9");
jk.SetRefPath("'ok'");
check("object: false", jk.RefInt, 0);
check("object written back", text.ToJson(jk.jkvar), record);
check("object: no error", jk.GetErrorCode(), 0);

check("malformed", text.FromJson('{"#jk":"I4","id":7'), 0);
check("malformed: code", text.GetErrorCode(), 22);
check("malformed: text", text.GetErrorString().substring(0, 6), "JSON: ");
check("malformed: place", /at line 1, column [0-9]+$/.test(text.GetErrorString()), true);
jk.jkvar = text.FromJson("[]");
check("kept after success", text.GetErrorCode(), 22);

finish("js json text");
