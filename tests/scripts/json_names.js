// JSON objects from JScript: a service's response read through the text object and walked record by
// record with paths that name members, names percent-encoded as encodeURIComponent gives them (and
// ! ' ( ) * besides), ,X=n among members of one name, booleans as the control answers for them, a
// change in place written back under its key, and compact texts that write back exactly as read.

// Checks this script makes: it passes only when exactly this many ran, and all passed.
var PLANNED = 50;

var text = new ActiveXObject("JKVARIANTOCX.JkVariantText");
var jk = new ActiveXObject("JKVARIANTOCX.JkVariantCtrl");
var other = new ActiveXObject("JKVARIANTOCX.JkVariantCtrl");

// The path term that names the members called `name`: its UTF-8 percent-encoded but for ASCII
// letters, digits and -._~ (encodeURIComponent leaves ! ' ( ) * as well). Wine's encodeURIComponent
// refuses a surrogate pair, so a character beyond U+FFFF is encoded here.
function member(name) {
  function hex(b) { return "%" + (b < 16 ? "0" : "") + b.toString(16).toUpperCase(); }
  var term = "'", i, c;
  for (i = 0; i < name.length; i++) {
    c = name.charCodeAt(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.length) {
      c = 0x10000 + ((c - 0xD800) << 10) + (name.charCodeAt(++i) - 0xDC00);
      term += hex(0xF0 | c >> 18) + hex(0x80 | c >> 12 & 63) + hex(0x80 | c >> 6 & 63) + hex(0x80 | c & 63);
    } else {
      term += encodeURIComponent(name.charAt(i)).replace(/[!'()*]/g, function (ch) { return hex(ch.charCodeAt(0)); });
    }
  }
  return term + "'";
}

// The text a JSON text writes back as, or "refused <code>".
function again(json) {
  var t = text.FromJson(json);
  return t === 0 ? "refused " + text.GetErrorCode() : text.ToJson(t);
}

var response = '{"data":{"items":[{"id":1,"name":"a\\u00e9","ok":true,"tags":["x","y"],"n":null},' +
               '{"id":2,"name":"b","ok":false,"tags":[],"n":null}]},"meta":{"next":null}}';
jk.jkvar = text.FromJson(response);
check("response read", text.GetErrorCode(), 0);
check("an object is a list of its members", jk.Type + " " + jk.NItems, "128 2");
check("second record's name", jk.SetRefPath("'data'/'items'/X=1/'name'") && jk.RefString, "b");

// Record by record: each record's name, until no record is next.
var names = [], moved = jk.SetRefPath("'data'/'items'/X=0");
while (moved) {
  jk.RefMoveDown("'name'");
  names.push(jk.RefString);
  jk.RefMoveUp();
  moved = jk.RefMoveNext();
}
check("the records' names", names.join(","), "a\u00e9,b");
check("no record past the last: code", jk.GetErrorCode(), 3);
check("the last record kept", jk.RefMoveDown("'id'") && jk.RefInt, 2);
jk.SetRefPath("'data'/'items'/X=0/'tags'");
check("tags as an array", new VBArray(jk.RefVariant).toArray().join(","), "x,y");
check("second tag", jk.RefMoveDown("X=1") && jk.RefString, "y");

// A name the response does not have: no node, the reference where it was.
check("missing name", jk.SetRefPath("'data'/" + member("missing")), false);
check("missing name: code", jk.GetErrorCode(), 3);
check("missing name: text", jk.GetErrorString().substring(0, 7), "jksd7: ");
check("missing name: reference kept", jk.RefString, "y");

// Booleans: true and false read as 2-byte integers -1 and 0, just what a put of true makes.
other.Variant = true;
jk.SetRefPath("'data'/'items'/X=0/'ok'");
check("true: type and size", jk.RefType + " " + jk.RefSize, "1 2");
check("true: as a put of true", jk.RefType + " " + jk.RefSize, other.Type + " " + other.Size);
check("true: RefInt", jk.RefInt, -1);
check("true: RefVariant", jk.RefVariant, -1);
check("a put of true reads back", other.Variant, -1);
jk.SetRefPath("'data'/'items'/X=1/'ok'");
check("false: RefVariant", jk.RefVariant, 0);
jk.SetRefPath("'data'/'items'/X=1/'n'");
check("null: type and value", jk.RefType + " " + jk.RefVariant, "0 null");

// A value changed in place by its path: written back under its key, in its place.
jk.SetRefPath("'data'/'items'/X=0/'id'");
jk.RefInt = 5;
check("changed id written under its key", text.ToJson(jk.jkvar),
      response.replace('{"id":1,', '{"id":5,').replace("a\\u00e9", "a\u00e9"));

// Names that need encoding, each reached by the path member() makes; repeated and unnamed members.
var keyed = ["caf\u00e9", "a b", "x/y", "it's (1)!*", "50%", "\u65e5\u672c", "\ud83d\ude00", "~a-b_c.d"];
var json = "{", k;
for (k = 0; k < keyed.length; k++) json += '"' + keyed[k] + '":' + k + ",";
json += '"tags":10,"tags":11,"":12,"":13}';
check("named members read", again(json), json);
jk.jkvar = text.FromJson(json);
for (k = 0; k < keyed.length; k++) check("path " + member(keyed[k]), jk.SetRefPath(member(keyed[k])) && jk.RefInt, k);
check("encoded paths", member("caf\u00e9") + member("x/y") + member("it's (1)!*") + member("\ud83d\ude00"),
      "'caf%C3%A9''x%2Fy''it%27s%20%281%29%21%2A''%F0%9F%98%80'");
check("'tags',X=1", jk.SetRefPath("'tags',X=1") && jk.RefInt, 11);
check("X=1,'tags'", jk.SetRefPath("X=1,'tags'") && jk.RefInt, 11);
check("'tags',X=2", jk.SetRefPath("'tags',X=2"), false);
check("'',X=1", jk.SetRefPath("'',X=1") && jk.RefInt, 13);
check("''", jk.SetRefPath("''") && jk.RefInt, 12);
check("a name not encoded", jk.SetRefPath("'x/y'") + " " + jk.GetErrorCode(), "false 22");

// Compact texts write back exactly as they were read.
var same = ['{"a":1,"a":2,"b":{"a":[]}}', '{"":1,"k":{"":[""]}}', '[true,false,null]',
            '{"t":true,"f":false,"n":null}',
            '[9223372036854775807,9223372036854775808,18446744073709551615,-9223372036854775808]',
            '{"big":18446744073709551615}', '[1.5,-0.0,1e21]', '[[[]],[1,[2,[3,{}]]],{"a":[{}]}]',
            '{"type":"Feature","id":"x"}', '{"#jk":"I4","value":7}', '{"id":7,"type":"I4","value":42}',
            '{}', '[]'];
for (k = 0; k < same.length; k++) check("round trip " + same[k], again(same[k]), same[k]);
check("-0 writes as -0.0", again("[-0,{\"z\":-0}]"), "[-0.0,{\"z\":-0.0}]");

finish("js json names");
