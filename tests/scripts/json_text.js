// The text object from JScript: JSON read into a control and written back, an indented form, and the
// error slot (JScript has no 64-bit integers and no arrays here: plain values and trees only).

// Checks this script makes: it passes only when exactly this many ran, and all passed.
var PLANNED = 14;

var text = new ActiveXObject("JKVARIANTOCX.JkVariantText.1");
var jk = new ActiveXObject("JKVARIANTOCX.JkVariantCtrl.1");

var json = '{"id":7,"type":"I4","value":42,"children":[[1,"a",null],{"id":8,"type":"R8","value":0.1}]}';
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

check("malformed", text.FromJson('{"id":7,"type":"I4"'), 0);
check("malformed: code", text.GetErrorCode(), 22);
check("malformed: text", text.GetErrorString().substring(0, 6), "JSON: ");
check("malformed: place", /at line 1, column [0-9]+$/.test(text.GetErrorString()), true);
jk.jkvar = text.FromJson("[]");
check("kept after success", text.GetErrorCode(), 22);

finish("js json text");
