// The root scalars and the error members from JScript (which has no 64-bit integers).

// Checks this script makes: it passes only when exactly this many ran, and all passed.
var PLANNED = 25;

var jk = new ActiveXObject("JKVARIANTOCX.JkVariantCtrl.1");

check("fresh Type", jk.Type, 0);
check("fresh String", jk.String, "");
check("fresh GetErrorCode", jk.GetErrorCode(), 0);
check("fresh GetErrorString", jk.GetErrorString(), "");

jk.Int = 5;
check("Int: Type", jk.Type, 1);
check("Int: Size", jk.Size, 4);
check("Int: value", jk.Int, 5);
check("Int: typeof", typeof jk.Int, "number");

jk.String = "42";
check("String: Int", jk.Int, 42);
check("String: typeof", typeof jk.String, "string");

jk.Double = 2.5;
check("Double: String", jk.String, "2.5");
check("Double: value", jk.Double, 2.5);
jk.Double = 0.1;
check("Double 0.1: String", jk.String, "0.1");

jk.Id = 9;
jk.Int = -3;
check("Id", jk.Id, 9);
check("negative Int", jk.Int, -3);

var caught = null;
try {
  jk.Size = 1;
} catch (e) {
  caught = e;
}
check("put on Size throws", caught !== null, true);
check("put on Size: number", caught ? (caught.number & 0xFFFF) : 0, 383);
check("put on Size: description", caught ? /read-only/.test(caught.description) : false, true);
check("Size unchanged", jk.Size, 4);

jk.String = "abc";
check("failing read", jk.Int, 0);
check("error code", jk.GetErrorCode(), 22);
var text = jk.GetErrorString();
check("error text begins", text.substring(0, 7), "jksd7: ");
check("GetError with values", jk.GetError(0, ""), true);
jk.Int = 1;
check("kept after success: code", jk.GetErrorCode(), 22);
check("kept after success: text", jk.GetErrorString(), text);

finish("js scalars and errors");
