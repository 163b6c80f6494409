// OP_NODE_FROM_JSON: RapidJSON's SAX reader, iterative (its nesting on a heap stack), hands each
// value to a handler that keeps the finished nodes in post order, values checked and copied; when
// the whole text is read, the tree goes into the table at once, under the home shard's lock.
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/protocol.h"
#include "base/ansi_text.h"
#include "jksd7/json_buffer.h"
#include "jksd7/json_forms.h"
#include "jksd7/json_input.h"
#include "jksd7/json_text.h"
#include "jksd7/last_error.h"
#include "jksd7/library.h"
#include "jksd7/node_table.h"
#include "jksd7/node_value.h"
#include "jksd7/number_text.h"

#include <rapidjson/reader.h>

namespace jksd7 {
namespace {

using Utf16 = rapidjson::UTF16<char16_t>;

// RapidJSON's error codes, in its order, and the error each one reports.
constexpr const ErrorKind* kParseErrors[] = {
    &err::kJsonSyntax,              // kParseErrorNone: not reported
    &err::kJsonEmpty,               // kParseErrorDocumentEmpty
    &err::kJsonNotSingular,         // kParseErrorDocumentRootNotSingular
    &err::kJsonBadValue,            // kParseErrorValueInvalid
    &err::kJsonMissName,            // kParseErrorObjectMissName
    &err::kJsonMissColon,           // kParseErrorObjectMissColon
    &err::kJsonMissCommaOrBrace,    // kParseErrorObjectMissCommaOrCurlyBracket
    &err::kJsonMissCommaOrBracket,  // kParseErrorArrayMissCommaOrSquareBracket
    &err::kJsonBadHex,              // kParseErrorStringUnicodeEscapeInvalidHex
    &err::kJsonBadSurrogate,        // kParseErrorStringUnicodeSurrogateInvalid
    &err::kJsonBadEscape,           // kParseErrorStringEscapeInvalid
    &err::kJsonMissQuote,           // kParseErrorStringMissQuotationMark
    &err::kJsonBadEncoding,         // kParseErrorStringInvalidEncoding
    &err::kJsonNumberTooBig,        // kParseErrorNumberTooBig
    &err::kJsonMissFraction,        // kParseErrorNumberMissFraction
    &err::kJsonMissExponent,        // kParseErrorNumberMissExponent
    &err::kJsonSyntax,              // kParseErrorTermination: the handler's own error is told
    &err::kJsonSyntax,              // kParseErrorUnspecificSyntaxError
};
static_assert(std::size(kParseErrors) == rapidjson::kParseErrorUnspecificSyntaxError + 1);

void AppendNumber(std::string& out, std::size_t n) {
  char digits[24];
  std::size_t k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (k) out.push_back(digits[--k]);
}

// Records the error with the line and column of `offset` in the text, and answers 0.
std::int32_t FailAt(const ErrorKind& kind, const char16_t* text, std::size_t offset) {
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == u'\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  std::string message = kind.text;
  message += " at line ";
  AppendNumber(message, line);
  message += ", column ";
  AppendNumber(message, offset - lineStart + 1);
  SetLastError(kind.code, message.c_str());
  return 0;
}

// A scalar of a node object's "value" whose type was not known when it came ("value" before "type"),
// kept until the object ends; a string's text is in the reader's string pool.
struct Token {
  JsonScalar scalar;
  std::size_t at = 0, length = 0;
};

// A finished node, its members the ones finished just before it.
struct Pending {
  std::int32_t id = 0;
  std::uint32_t items = 0;
  std::uint32_t children = 0;
  bool childrenFirst = false;  // the text gave the children before the items
  NodeValue value;
};

const ErrorKind* MakeValue(NodeValue* value, std::int32_t type, std::int32_t size, std::int32_t count,
                           const void* data) {
  jk::NodeRecord r{};
  r.type = type;
  r.size = size;
  r.count = count;
  r.data = const_cast<void*>(data);
  return ReadNewValue(r, value);
}

// The keys of a node object, each a bit of the object's set of keys given.
enum JsonKey : std::uint8_t {
  kNoKey = 0,
  kIdKey = 1,
  kTypeKey = 2,
  kValueKey = 4,
  kItemsKey = 8,
  kChildrenKey = 16,
};
struct JsonKeyName {
  std::u16string_view name;
  JsonKey key;
};
constexpr JsonKeyName kKeyNames[] = {
    {u"id", kIdKey},       {u"type", kTypeKey},         {u"value", kValueKey},
    {u"items", kItemsKey}, {u"children", kChildrenKey},
};

// The bytes an element of an array value of `type` takes: numeric arrays their width, text given as
// code units a unit; 0 for a type whose value is no array.
std::size_t ElementSize(const JsonTypeName& type) {
  if (IsNumericArray(type.type)) return static_cast<std::size_t>(type.width);
  if (type.type == jk::NT_STRING) return 1;
  if (type.type == jk::NT_WSTRING) return 2;
  return 0;
}

struct Frame {
  enum Kind : std::uint8_t {
    kList,        // a plain array: a list's items
    kObject,      // a node object
    kMembers,     // a node object's "items" or "children"
    kValueArray,  // a node object's "value" that is an array
  } kind;
  JsonKey key = kNoKey;   // kObject: the key whose value comes next; kMembers: which members
  std::uint8_t seen = 0;  // kObject: the keys given
  bool childrenFirst = false;
  bool valueIsArray = false;
  const JsonTypeName* type = nullptr;
  std::int32_t id = 0;
  std::uint32_t items = 0;     // kList, kObject
  std::uint32_t children = 0;  // kObject
  std::uint32_t count = 0;     // kMembers
  std::size_t tokens = 0;      // kObject: where its value's kept scalars start
  std::size_t pool = 0;        // kObject: where their strings start
  // kObject whose type came before its array value: the elements decoded as they come, into the
  // reader's staged bytes from `staged` on; the first refusal is told when the object ends, where
  // the value is refused as a whole.
  bool decoding = false;
  std::size_t staged = 0;
  std::size_t elements = 0;
  bool tooLarge = false;
  const ErrorKind* elementError = nullptr;
};

// RapidJSON's handler: the structure of the text (plain values, node objects and their keys) into
// finished nodes; values are decoded by the JSON forms (json_forms.h).
class TreeReader {
 public:
  using Ch = char16_t;

  explicit TreeReader(JsonInput& in) : in_(in) {}

  const ErrorKind* error() const { return error_; }
  std::size_t errorOffset() const { return errorOffset_; }
  std::deque<Pending>& pending() { return pending_; }

  // RapidJSON's handler concept.
  bool Null() {
    JsonScalar t{JsonScalar::kNull};
    return Scalar(t, [&] { return MakeValue(&Push().value, jk::NT_EMPTY, 0, 0, nullptr); });
  }
  bool Bool(bool b) {
    JsonScalar t{JsonScalar::kBool};
    t.flag = b;
    // As a VT_BOOL put stores it: a 2-byte integer, VARIANT_TRUE (-1) or 0.
    const std::int16_t v = b ? -1 : 0;
    return Scalar(t, [&] { return MakeValue(&Push().value, jk::NT_INT, 2, 1, &v); });
  }
  // Numbers. The input shows each valid number as the stand-in '0' and keeps its text, which is read
  // here (RapidJSON's own conversion is not used, nor its copy of a number's text, which in 16-bit
  // units can read memory its stack has moved). A number the input showed as it stands runs on into
  // more number characters, so the parser refuses the text right after it; it stands as 0 until then.
  bool Int(int) { return Number(); }
  bool Int64(std::int64_t) { return Number(); }
  bool Uint(unsigned) { return Number(); }
  bool Uint64(std::uint64_t) { return Number(); }
  bool Double(double) { return Number(); }
  bool RawNumber(const Ch*, rapidjson::SizeType, bool) { return Number(); }
  bool String(const Ch* s, rapidjson::SizeType length, bool) {
    in_.StringEnded();
    if (!frames_.empty() && frames_.back().kind == Frame::kObject && frames_.back().key == kTypeKey) {
      Frame& f = frames_.back();
      f.key = kNoKey;
      f.type = JsonTypeNamed(std::u16string_view(s, length));
      return f.type ? true : Fail(err::kJsonUnknownType);
    }
    JsonScalar t{JsonScalar::kString};
    return Scalar(
        t,
        [&] {
          if (length > kMaxValueBytes / 2) return &err::kValueTooLarge;
          return MakeValue(&Push().value, jk::NT_WSTRING, static_cast<std::int32_t>(length), 1, s);
        },
        std::u16string_view(s, length));
  }
  bool StartObject() {
    if (Where() != kNode) return Fail(err::kJsonMismatch);
    if (!Enter(Frame::kObject)) return false;
    frames_.back().tokens = tokens_.size();
    frames_.back().pool = pool_.size();
    frames_.back().staged = staged_.size();
    return true;
  }
  bool Key(const Ch* s, rapidjson::SizeType length, bool) {
    in_.StringEnded();
    Frame& f = frames_.back();
    const std::u16string_view name(s, length);
    for (const JsonKeyName& k : kKeyNames) {
      if (k.name != name) continue;
      if (f.seen & k.key) return Fail(err::kJsonRepeatedKey);
      f.seen |= k.key;
      f.key = k.key;
      return true;
    }
    return Fail(err::kJsonUnknownKey);
  }
  bool EndObject(rapidjson::SizeType) {
    Frame& f = frames_.back();
    if (const ErrorKind* e = ObjectValue(f)) return Fail(*e);
    Pending& done = Push();
    done.id = f.id;
    done.items = f.items;
    done.children = f.children;
    done.childrenFirst = f.childrenFirst;
    if (const ErrorKind* e = DecodeValue(f, &done.value)) return Fail(*e);
    tokens_.resize(f.tokens);
    pool_.resize(f.pool);
    staged_.resize(f.staged);
    frames_.pop_back();
    Finished();
    return true;
  }
  bool StartArray() {
    switch (Where()) {
      case kNode:
        return Enter(Frame::kList);
      case kObjectKey: {
        Frame& f = frames_.back();
        const JsonKey key = f.key;
        f.key = kNoKey;
        if (key == kValueKey) {
          f.valueIsArray = true;
          f.decoding = f.type && ElementSize(*f.type) != 0;
          return Enter(Frame::kValueArray);
        }
        if (key != kItemsKey && key != kChildrenKey) return Fail(err::kJsonMismatch);
        if (key == kChildrenKey && !(f.seen & kItemsKey)) f.childrenFirst = true;
        if (!Enter(Frame::kMembers)) return false;
        frames_.back().key = key;
        return true;
      }
      case kValueElement:
        break;
    }
    return Fail(err::kJsonMismatch);
  }
  bool EndArray(rapidjson::SizeType) {
    const Frame f = frames_.back();
    frames_.pop_back();
    switch (f.kind) {
      case Frame::kList: {
        Pending& p = Push();
        p.items = f.items;
        MakeValue(&p.value, jk::NT_LIST, 0, 0, nullptr);
        Finished();
        return true;
      }
      case Frame::kMembers:
        (f.key == kItemsKey ? frames_.back().items : frames_.back().children) = f.count;
        return true;
      default:
        return true;  // a value array: its elements stay with the object
    }
  }

 private:
  enum Place { kNode, kObjectKey, kValueElement };

  Place Where() const {
    if (frames_.empty()) return kNode;
    switch (frames_.back().kind) {
      case Frame::kObject:
        return kObjectKey;
      case Frame::kValueArray:
        return kValueElement;
      default:
        return kNode;
    }
  }

  bool Fail(const ErrorKind& kind) { return FailAt(kind, in_.Tell()); }
  bool FailAt(const ErrorKind& kind, std::size_t offset) {
    if (!error_) {
      error_ = &kind;
      errorOffset_ = offset;
    }
    return false;
  }

  bool Enter(Frame::Kind kind) {
    if (frames_.size() >= kMaxJsonDepth) return Fail(err::kJsonTooDeep);
    frames_.push_back(Frame{kind});
    return true;
  }

  Pending& Push() { return pending_.emplace_back(); }

  // A node finished: its container counts it.
  void Finished() {
    if (frames_.empty()) return;
    Frame& f = frames_.back();
    if (f.kind == Frame::kList) {
      ++f.items;
    } else {
      ++f.count;  // kMembers
    }
  }

  bool Number() {
    std::u16string_view text;
    std::size_t at;
    if (!in_.TakeNumber(&text, &at)) {
      text = u"0";
      at = in_.Tell();
    }
    // Integers exact to 64 bits, every other number correctly rounded to the nearest real: too small
    // ones to a zero of their sign or a subnormal, too large ones refused. Integers of up to 18
    // digits, most numbers of most texts, cannot pass 64 bits and are summed on the way.
    jksd7::Number n;
    if (!ShortInteger(text, &n)) {
      digits_.assign(text.begin(), text.end());  // ASCII: digits, signs, '.', 'e'
      if (const ErrorKind* e = ParseNumber(digits_, &n))
        return FailAt(e == &err::kValueRange ? err::kJsonNumberTooBig : err::kJsonSyntax, at);
    }
    JsonScalar t{JsonScalar::kReal};
    switch (n.kind) {
      case Base::kInt:
        t.kind = JsonScalar::kInt;
        t.i = n.i;
        return Scalar(t, [&] { return PlainInteger(n.i); });
      case Base::kUInt:
        t.kind = JsonScalar::kUint;
        t.u = n.u;
        return Scalar(t, [&] { return PlainReal(static_cast<double>(n.u)); });
      default:
        t.d = n.d;
        t.wholeBeyond64Bits = digits_.find_first_of(".eE") == std::string::npos;
        return Scalar(t, [&] { return PlainReal(n.d); });
    }
  }

  // A valid JSON number's text that is an integer of at most 18 digits.
  static bool ShortInteger(std::u16string_view text, jksd7::Number* out) {
    const bool negative = text[0] == u'-';
    const std::size_t from = negative ? 1 : 0;
    if (text.size() - from > 18) return false;
    std::int64_t v = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c < u'0' || c > u'9') return false;
      v = v * 10 + (c - u'0');
    }
    *out = jksd7::Number::Int(negative ? -v : v);
    return true;
  }

  // A scalar: a node of its own, a value of the object's key, or an element of its value array.
  template <typename MakeNode>
  bool Scalar(const JsonScalar& t, MakeNode makeNode, std::u16string_view text = {}) {
    switch (Where()) {
      case kNode:
        if (const ErrorKind* e = makeNode()) return Fail(*e);
        Finished();
        return true;
      case kObjectKey:
        return KeyScalar(t, text);
      case kValueElement:
        Element(frames_[frames_.size() - 2], t, text);
        return true;
    }
    return true;
  }

  // An element of an object's array value: decoded now when the object's type is known, else kept.
  void Element(Frame& object, const JsonScalar& t, std::u16string_view text) {
    if (!object.decoding) {
      Keep(t, text);
      return;
    }
    const std::size_t size = ElementSize(*object.type);
    std::uint8_t scratch[8];
    std::uint8_t* out = scratch;  // past the largest value, elements are still checked
    if (!object.tooLarge && (object.elements + 1) * size > kMaxValueBytes) object.tooLarge = true;
    if (!object.tooLarge) {
      staged_.resize(staged_.size() + size);
      out = staged_.data() + staged_.size() - size;
    }
    ++object.elements;
    if (object.elementError) return;
    const std::int32_t type = object.type->type;
    object.elementError = IsNumericArray(type) ? DecodeElement(t, text, BaseOf(type), object.type->width, out)
                                               : DecodeUnit(t, size, out);
  }

  void Keep(const JsonScalar& t, std::u16string_view text) {
    Token k{t};
    if (t.kind == JsonScalar::kString) {
      k.at = pool_.size();
      k.length = text.size();
      pool_.append(text);
    }
    tokens_.push_back(k);
  }

  bool KeyScalar(const JsonScalar& t, std::u16string_view text) {
    Frame& f = frames_.back();
    const JsonKey key = f.key;
    f.key = kNoKey;
    switch (key) {
      case kIdKey:
        if (t.kind == JsonScalar::kInt && t.i >= std::numeric_limits<std::int32_t>::min() &&
            t.i <= std::numeric_limits<std::int32_t>::max()) {
          f.id = static_cast<std::int32_t>(t.i);
          return true;
        }
        if (t.kind == JsonScalar::kUint &&
            t.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
          f.id = static_cast<std::int32_t>(t.u);
          return true;
        }
        return Fail(IsWhole(t) ? err::kJsonValueRange : err::kJsonMismatch);
      case kValueKey:
        Keep(t, text);
        return true;
      default:
        return Fail(err::kJsonMismatch);  // a type that is no string, members that are no array
    }
  }

  const ErrorKind* PlainInteger(std::int64_t i) {
    Pending& p = Push();
    if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max()) {
      const auto v = static_cast<std::int32_t>(i);
      return MakeValue(&p.value, jk::NT_INT, 4, 1, &v);
    }
    return MakeValue(&p.value, jk::NT_INT, 8, 1, &i);
  }
  const ErrorKind* PlainReal(double d) { return MakeValue(&Push().value, jk::NT_REAL, 8, 1, &d); }

  // Which keys the object's type takes: "value" all but lists and empty nodes, "items" lists.
  static const ErrorKind* ObjectValue(const Frame& f) {
    if (!f.type) return &err::kJsonNoType;
    const bool hasValue = f.seen & kValueKey, hasItems = f.seen & kItemsKey;
    const std::int32_t type = f.type->type;
    if (type == jk::NT_LIST) return hasValue ? &err::kJsonKeyNotForType : nullptr;
    if (hasItems || (type == jk::NT_EMPTY && hasValue)) return &err::kJsonKeyNotForType;
    if (type != jk::NT_EMPTY && !hasValue) return &err::kJsonNoValue;
    return nullptr;
  }

  std::u16string_view TextOf(const Token& t) const {
    return std::u16string_view(pool_).substr(t.at, t.length);
  }

  // The object's value, by its type, into `value`.
  const ErrorKind* DecodeValue(const Frame& f, NodeValue* value) {
    const std::int32_t type = f.type->type;
    if (type == jk::NT_EMPTY || type == jk::NT_LIST) return MakeValue(value, type, 0, 0, nullptr);
    if (f.decoding) return StagedValue(f, value);
    const std::size_t count = tokens_.size() - f.tokens;
    const Token* first = count ? &tokens_[f.tokens] : nullptr;
    if (IsNumeric(type)) {
      const bool array = IsNumericArray(type);
      if (array != f.valueIsArray || (!array && count != 1)) return &err::kJsonMismatch;
      const std::int32_t width = f.type->width;
      if (count > kMaxValueBytes / static_cast<std::size_t>(width)) return &err::kValueTooLarge;
      bytes_.resize(count * static_cast<std::size_t>(width));
      for (std::size_t i = 0; i < count; ++i) {
        if (const ErrorKind* e = DecodeElement(first[i].scalar, TextOf(first[i]), BaseOf(type), width,
                                               bytes_.data() + i * width))
          return e;
      }
      return MakeValue(value, type, width, static_cast<std::int32_t>(count), bytes_.data());
    }
    if (f.valueIsArray) {
      if (type == jk::NT_BYTES) return &err::kJsonMismatch;
      const std::size_t unitSize = type == jk::NT_WSTRING ? 2 : 1;
      bytes_.resize(count * unitSize);
      for (std::size_t i = 0; i < count; ++i) {
        if (const ErrorKind* e = DecodeUnit(first[i].scalar, unitSize, bytes_.data() + unitSize * i))
          return e;
      }
      if (type == jk::NT_STRING) bytes_.push_back(0);  // narrow text keeps its terminator
    } else {
      if (count != 1) return &err::kJsonMismatch;
      const Token& t = *first;
      if (type == jk::NT_STRING && t.scalar.kind == JsonScalar::kNull)
        return MakeValue(value, type, 0, 1, nullptr);
      if (t.scalar.kind != JsonScalar::kString) return &err::kJsonMismatch;
      if (const ErrorKind* e = DecodeText(type, TextOf(t), &bytes_)) return e;
    }
    return TextValue(type, bytes_, value);
  }

  // An array value decoded as it came: refused as a whole for what refused its first element (a
  // numeric array past the largest value before that), or made from the staged bytes.
  const ErrorKind* StagedValue(const Frame& f, NodeValue* value) {
    const std::int32_t type = f.type->type;
    std::uint8_t* first = staged_.data() + f.staged;
    if (IsNumericArray(type)) {
      if (f.tooLarge) return &err::kValueTooLarge;
      if (f.elementError) return f.elementError;
      return MakeValue(value, type, f.type->width, static_cast<std::int32_t>(f.elements), first);
    }
    if (f.elementError) return f.elementError;
    if (f.tooLarge) return &err::kValueTooLarge;
    bytes_.assign(first, staged_.data() + staged_.size());
    if (type == jk::NT_STRING) bytes_.push_back(0);  // narrow text keeps its terminator
    return TextValue(type, bytes_, value);
  }

  // Text or bytes of `bytes` (narrow text with its terminator), within the largest value.
  static const ErrorKind* TextValue(std::int32_t type, const std::vector<std::uint8_t>& bytes,
                                    NodeValue* value) {
    if (bytes.size() > kMaxValueBytes) return &err::kValueTooLarge;
    const std::size_t size = type == jk::NT_WSTRING ? bytes.size() / 2 : bytes.size();
    return MakeValue(value, type, static_cast<std::int32_t>(size), 1, bytes.data());
  }

  JsonInput& in_;
  std::string digits_;  // the text of one number
  std::vector<Frame> frames_;
  std::deque<Pending> pending_;  // finished nodes in post order; a deque, as values do not move
  std::vector<Token> tokens_;
  std::u16string pool_;
  std::vector<std::uint8_t> staged_;  // array values decoded as they come, a run for each object
  std::vector<std::uint8_t> bytes_;   // scratch of one value
  const ErrorKind* error_ = nullptr;
  std::size_t errorOffset_ = 0;
};

// Puts the finished nodes into the table, in the calling thread's home shard, and writes the root's
// handle; on a refusal no node stays.
const ErrorKind* Commit(std::deque<Pending>& pending, jk::NodeHandle* root) {
  NodeTable& table = NodeTable::Instance();
  const unsigned home = NodeTable::HomeShard();
  std::vector<NodeIndex> open;   // made nodes that wait for their container
  open.reserve(pending.size());  // so that no push below fails once a node is made
  NodeIndex dead = kNoIndex;
  const ErrorKind* refused = nullptr;
  {
    std::lock_guard<ShardMutex> lock(table.MutexOf(home));
    auto drop = [&](NodeIndex index) {
      if (table.DropRef(index)) dead = table.ChainDead(index, dead);
    };
    try {
      for (Pending& p : pending) {
        const std::size_t members = std::size_t{p.items} + p.children;
        // Everything that can fail comes before the node is made and linked.
        std::unique_ptr<Members> m;
        if (members) {
          m = std::make_unique<Members>();
          const auto begin = open.end() - static_cast<std::ptrdiff_t>(members);
          const auto middle = begin + (p.childrenFirst ? p.children : p.items);
          MemberSeq& firstPart = p.childrenFirst ? m->children : m->items;
          MemberSeq& secondPart = p.childrenFirst ? m->items : m->children;
          for (auto x = begin; x != middle; ++x) firstPart.PushBack(*x, 0);
          for (auto x = middle; x != open.end(); ++x) secondPart.PushBack(*x, 0);
        }
        NodeIndex index;
        if ((refused = table.Allocate(home, &index))) break;
        Node& n = table.At(index);
        n.id = p.id;
        p.value.SwapInto(n);
        if (m) {
          // Each member's one reference, from its making, is now its container's.
          for (NodeIndex x : m->items) table.At(x).holders = 1;
          for (NodeIndex x : m->children) table.At(x).holders = 1;
          n.members = m.release();
          open.resize(open.size() - members);
        }
        open.push_back(index);
      }
    } catch (...) {
      for (NodeIndex index : open) drop(index);
      open.clear();
      refused = &err::kOutOfMemory;
    }
    if (refused) {
      for (NodeIndex index : open) drop(index);
    } else {
      *root = table.HandleOf(open.back());
    }
  }
  if (dead != kNoIndex) table.FreeDead(dead);
  return refused;
}

}  // namespace

std::int32_t NodeFromJson(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::JsonRecord*>(record);
  if (r->length < 0 || (!r->text && r->length > 0)) return Fail(err::kJsonBadLength);
  if (r->length > jk::kMaxJsonUnits) return Fail(err::kJsonTooLong);
  static const char16_t kNoText[] = u"";
  const char16_t* text = r->text ? r->text : kNoText;
  const auto length = static_cast<std::size_t>(r->length);
  JsonInput in(text, length);
  TreeReader tree(in);
  JsonAllocator allocator;
  rapidjson::GenericReader<Utf16, Utf16, JsonAllocator> reader(&allocator);
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag;
  const rapidjson::ParseResult parsed = reader.Parse<kFlags>(in, tree);
  if (parsed.IsError()) {
    if (parsed.Code() == rapidjson::kParseErrorTermination && tree.error())
      return FailAt(*tree.error(), text, tree.errorOffset());
    return FailAt(*kParseErrors[parsed.Code()], text, parsed.Offset());
  }
  // A zero unit ends the reader's view of the text: anything after it is text after the value.
  if (in.Tell() != length) return FailAt(err::kJsonNotSingular, text, in.Tell());
  jk::NodeHandle root = 0;
  if (const ErrorKind* e = Commit(tree.pending(), &root)) return Fail(*e);
  r->handle = root;
  return 1;
}

}  // namespace jksd7
