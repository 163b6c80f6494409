// The node object from JScript: a document read from JSON and walked by chained default members,
// changed through Item and Add, enumerated, shared with a control by tokens, and written back.

// Checks this script makes: it passes only when exactly this many ran, and all passed.
var PLANNED = 26;

var doc = new ActiveXObject("JKVARIANTOCX.JkVariantNode.1");
check("new: empty object", doc.ToJson(), "{}");
check("read", doc.FromJson('{"data":{"items":[{"name":"first","n":1,"ok":true},' +
                           '{"name":"second","n":2.5,"ok":false,"none":null}],"total":2},"status":"ok"}'), true);
check("chained", doc("data")("items")(0)("name"), "first");
check("chained by Item", doc.Item("data").Item("items").Item(1).Item("name"), "second");
check("real", doc("data")("items")(1)("n"), 2.5);
check("boolean", doc("data")("items")(0)("ok"), true);
check("null", doc("data")("items")(1)("none"), null);
check("container", typeof doc("data"), "object");
check("count", doc("data")("items").Count, 2);
check("exists", doc("data").Exists("total"), true);
check("missing: undefined", doc("nothing"), undefined);
check("missing: code", doc.GetErrorCode(), 3);

var items = doc("data")("items");
check("add", items(0).Add("extra", "x"), true);
check("added", doc("data")("items")(0)("extra"), "x");
check("remove", doc("data").Remove("total"), true);
check("written back", doc.ToJson(), '{"data":{"items":[{"name":"first","n":1,"ok":true,"extra":"x"},' +
                                    '{"name":"second","n":2.5,"ok":false,"none":null}]},"status":"ok"}');

// new Enumerator yields an object's names, and any other node's members as Item gives them.
var keys = [];
for (var e = new Enumerator(doc); !e.atEnd(); e.moveNext()) keys.push(e.item());
check("enumerator: names", keys.join(","), "data,status");
var names = [], total = 0;
for (var r = new Enumerator(items); !r.atEnd(); r.moveNext()) {
  names.push(r.item()("name"));
  total += r.item()("n");
}
check("enumerator: members", names.join(","), "first,second");
check("enumerator: values", total, 3.5);
check("path", doc.Path("X=0/X=0/X=1")("name"), "second");
check("path: value", doc.Path("X=0/X=0/X=1/X=0").Value, "second");
check("path: none", doc.Path("X=9"), null);

var jk = new ActiveXObject("JKVARIANTOCX.JkVariantCtrl.1");
jk.jkvar = items.jkvar;
check("control: items", jk.NItems, 2);
jk.SetRefPath("X=0/X=1");
jk.RefInt = 7;
check("object sees the control", items(0)("n"), 7);
var other = new ActiveXObject("JKVARIANTOCX.JkVariantNode");
other.jkvar = jk.jkvar;
check("object of a control's root", other.Count, 2);
check("no error on the way", other.GetErrorCode(), 0);

finish("js node object");
