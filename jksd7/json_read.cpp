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

// One scalar of a node object's "value", kept until the object's type is known.
struct Token {
  enum Kind : std::uint8_t { kNull, kBool, kInt, kUint, kReal, kString } kind;
  bool flag = false;  // kBool
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0.0;
  bool wholeBeyond64Bits = false;  // kReal: read from an integer's text too large for 64 bits
  std::size_t at = 0, length = 0;  // kString: where in the handler's string pool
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

enum class JsonKey : std::uint8_t { kNone, kId, kType, kValue, kItems, kChildren };

struct Frame {
  enum Kind : std::uint8_t {
    kList,        // a plain array: a list's items
    kObject,      // a node object
    kMembers,     // a node object's "items" or "children"
    kValueArray,  // a node object's "value" that is an array
  } kind;
  JsonKey key = JsonKey::kNone;  // kObject: the key whose value comes next; kMembers: which members
  std::uint8_t seen = 0;         // kObject: a bit for each key given
  bool childrenFirst = false;
  bool valueIsArray = false;
  const JsonTypeName* type = nullptr;
  std::int32_t id = 0;
  std::uint32_t items = 0;     // kList, kObject
  std::uint32_t children = 0;  // kObject
  std::uint32_t count = 0;     // kMembers
  std::size_t tokens = 0;      // kObject: where its value's tokens start
  std::size_t pool = 0;        // kObject: where their strings start
};

class TreeReader {
 public:
  using Ch = char16_t;

  explicit TreeReader(JsonInput& in) : in_(in) {}

  const ErrorKind* error() const { return error_; }
  std::size_t errorOffset() const { return errorOffset_; }
  std::deque<Pending>& pending() { return pending_; }

  // RapidJSON's handler concept.
  bool Null() {
    Token t{Token::kNull};
    return Scalar(t, [&] { return MakeValue(&Push().value, jk::NT_EMPTY, 0, 0, nullptr); });
  }
  bool Bool(bool b) {
    Token t{Token::kBool};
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
  bool Number() {
    std::u16string_view text;
    std::size_t at;
    if (!in_.TakeNumber(&text, &at)) {
      text = u"0";
      at = in_.Tell();
    }
    // Integers exact to 64 bits, every other number correctly rounded to the nearest real: too small
    // ones to a zero of their sign or a subnormal, too large ones refused.
    digits_.assign(text.begin(), text.end());  // ASCII: digits, signs, '.', 'e'
    jksd7::Number n;
    if (const ErrorKind* e = ParseNumber(digits_, &n))
      return FailAt(e == &err::kValueRange ? err::kJsonNumberTooBig : err::kJsonSyntax, at);
    Token t{Token::kReal};
    switch (n.kind) {
      case Base::kInt:
        t.kind = Token::kInt;
        t.i = n.i;
        return Scalar(t, [&] { return PlainInteger(n.i); });
      case Base::kUInt:
        t.kind = Token::kUint;
        t.u = n.u;
        return Scalar(t, [&] { return PlainReal(static_cast<double>(n.u)); });
      default:
        t.d = n.d;
        t.wholeBeyond64Bits = digits_.find_first_of(".eE") == std::string::npos;
        return Scalar(t, [&] { return PlainReal(n.d); });
    }
  }
  bool String(const Ch* s, rapidjson::SizeType length, bool) {
    if (!frames_.empty() && frames_.back().kind == Frame::kObject && frames_.back().key == JsonKey::kType) {
      Frame& f = frames_.back();
      f.key = JsonKey::kNone;
      f.type = JsonTypeNamed(std::u16string_view(s, length));
      return f.type ? true : Fail(err::kJsonUnknownType);
    }
    Token t{Token::kString};
    t.at = pool_.size();
    t.length = length;
    return Scalar(
        t,
        [&] {
          if (length > kMaxValueBytes / 2) return &err::kValueTooLarge;
          return MakeValue(&Push().value, jk::NT_WSTRING, static_cast<std::int32_t>(length), 1, s);
        },
        s);
  }
  bool StartObject() {
    if (Where() != kNode) return Fail(err::kJsonMismatch);
    if (!Enter(Frame::kObject)) return false;
    frames_.back().tokens = tokens_.size();
    frames_.back().pool = pool_.size();
    return true;
  }
  bool Key(const Ch* s, rapidjson::SizeType length, bool) {
    static constexpr std::u16string_view kKeys[] = {u"id", u"type", u"value", u"items", u"children"};
    Frame& f = frames_.back();
    const std::u16string_view name(s, length);
    for (std::size_t k = 0; k < std::size(kKeys); ++k) {
      if (kKeys[k] != name) continue;
      const auto bit = static_cast<std::uint8_t>(1u << k);
      if (f.seen & bit) return Fail(err::kJsonRepeatedKey);
      f.seen |= bit;
      f.key = static_cast<JsonKey>(k + 1);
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
        f.key = JsonKey::kNone;
        if (key == JsonKey::kValue) {
          f.valueIsArray = true;
          return Enter(Frame::kValueArray);
        }
        if (key != JsonKey::kItems && key != JsonKey::kChildren) return Fail(err::kJsonMismatch);
        if (key == JsonKey::kChildren && !(f.seen & (1u << 3))) f.childrenFirst = true;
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
        (f.key == JsonKey::kItems ? frames_.back().items : frames_.back().children) = f.count;
        return true;
      default:
        return true;  // a value array: its tokens stay for the object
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

  // A scalar: a node of its own, a value of the object's key, or an element of its value array.
  template <typename MakeNode>
  bool Scalar(Token& t, MakeNode makeNode, const Ch* text = nullptr) {
    switch (Where()) {
      case kNode:
        if (const ErrorKind* e = makeNode()) return Fail(*e);
        Finished();
        return true;
      case kObjectKey:
        return KeyScalar(t, text);
      case kValueElement:
        Keep(t, text);
        return true;
    }
    return true;
  }

  void Keep(Token& t, const Ch* text) {
    if (text) pool_.append(text, t.length);  // only strings come with their text
    tokens_.push_back(t);
  }

  bool KeyScalar(Token& t, const Ch* text) {
    Frame& f = frames_.back();
    const JsonKey key = f.key;
    f.key = JsonKey::kNone;
    switch (key) {
      case JsonKey::kId:
        if (t.kind == Token::kInt && t.i >= std::numeric_limits<std::int32_t>::min() &&
            t.i <= std::numeric_limits<std::int32_t>::max()) {
          f.id = static_cast<std::int32_t>(t.i);
          return true;
        }
        if (t.kind == Token::kUint &&
            t.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
          f.id = static_cast<std::int32_t>(t.u);
          return true;
        }
        return Fail(IsWhole(t) ? err::kJsonValueRange : err::kJsonMismatch);
      case JsonKey::kValue:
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
    const bool hasValue = f.seen & (1u << 2), hasItems = f.seen & (1u << 3);
    const std::int32_t type = f.type->type;
    if (type == jk::NT_LIST) return hasValue ? &err::kJsonKeyNotForType : nullptr;
    if (hasItems || (type == jk::NT_EMPTY && hasValue)) return &err::kJsonKeyNotForType;
    if (type != jk::NT_EMPTY && !hasValue) return &err::kJsonNoValue;
    return nullptr;
  }

  std::u16string_view TextOf(const Token& t) const {
    return std::u16string_view(pool_).substr(t.at, t.length);
  }

  // One element of a numeric type into `width` bytes at `out`.
  const ErrorKind* Element(const Token& t, Base base, std::int32_t width, std::uint8_t* out) const {
    switch (base) {
      case Base::kInt:
      case Base::kUInt: {
        if (t.wholeBeyond64Bits) return &err::kJsonValueRange;
        if (t.kind != Token::kInt && t.kind != Token::kUint) return &err::kJsonMismatch;
        const unsigned bits = 8 * static_cast<unsigned>(width);
        std::uint64_t word;
        if (base == Base::kInt) {
          const std::int64_t limit =
              bits == 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (bits - 1)) - 1;
          if (t.kind == Token::kUint ? t.u > static_cast<std::uint64_t>(limit)
                                     : t.i > limit || t.i < -limit - 1)
            return &err::kJsonValueRange;
          word = t.kind == Token::kUint ? t.u : static_cast<std::uint64_t>(t.i);
        } else {
          const std::uint64_t limit =
              bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
          if (t.kind == Token::kInt ? t.i < 0 || static_cast<std::uint64_t>(t.i) > limit : t.u > limit)
            return &err::kJsonValueRange;
          word = t.kind == Token::kUint ? t.u : static_cast<std::uint64_t>(t.i);
        }
        std::memcpy(out, &word, static_cast<std::size_t>(width));  // little-endian, as nodes keep it
        return nullptr;
      }
      case Base::kReal: {
        double d;
        switch (t.kind) {
          case Token::kInt:
            d = static_cast<double>(t.i);
            break;
          case Token::kUint:
            d = static_cast<double>(t.u);
            break;
          case Token::kReal:
            d = t.d;
            break;
          case Token::kString: {
            const std::u16string_view s = TextOf(t);
            if (s == u"NaN") {
              d = std::numeric_limits<double>::quiet_NaN();
            } else if (s == u"Infinity") {
              d = std::numeric_limits<double>::infinity();
            } else if (s == u"-Infinity") {
              d = -std::numeric_limits<double>::infinity();
            } else {
              return &err::kJsonMismatch;
            }
            break;
          }
          default:
            return &err::kJsonMismatch;
        }
        if (width == 8) {
          std::memcpy(out, &d, 8);
          return nullptr;
        }
        // Finite values that round beyond the largest 4-byte real are out of its range.
        if (std::isfinite(d) && std::fabs(d) >= 0x1.ffffffp127) return &err::kJsonValueRange;
        const float f = static_cast<float>(d);
        std::memcpy(out, &f, 4);
        return nullptr;
      }
      case Base::kTime: {
        jk::PackedTime word;
        if (t.kind == Token::kString) {
          if (!ParseIsoTime(TextOf(t), &word)) return &err::kJsonMismatch;
        } else if (t.kind == Token::kUint) {
          word = t.u;
        } else if (t.kind == Token::kInt) {
          if (t.i < 0) return &err::kJsonValueRange;
          word = static_cast<std::uint64_t>(t.i);
        } else if (t.wholeBeyond64Bits) {
          return &err::kJsonValueRange;
        } else {
          return &err::kJsonMismatch;
        }
        std::memcpy(out, &word, 8);
        return nullptr;
      }
    }
    return &err::kJsonMismatch;
  }

  // Code units of text given as an array: bytes (unitSize 1) or 16-bit units (2), into bytes_.
  const ErrorKind* Units(const Frame& f, std::size_t unitSize) {
    const std::size_t count = tokens_.size() - f.tokens;
    bytes_.resize(count * unitSize);
    const std::uint64_t limit = unitSize == 1 ? 0xFF : 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
      const Token& t = tokens_[f.tokens + i];
      std::uint64_t u;
      if (t.kind == Token::kUint) {
        u = t.u;
      } else if (t.kind == Token::kInt && t.i >= 0) {
        u = static_cast<std::uint64_t>(t.i);
      } else {
        return IsWhole(t) ? &err::kJsonValueRange : &err::kJsonMismatch;
      }
      if (u > limit) return &err::kJsonValueRange;
      bytes_[unitSize * i] = static_cast<std::uint8_t>(u);
      if (unitSize == 2) bytes_[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    return nullptr;
  }

  // An integer's text: out of range, not mismatched, where an integer of some range is asked for.
  static bool IsWhole(const Token& t) {
    return t.kind == Token::kInt || t.kind == Token::kUint || t.wholeBeyond64Bits;
  }

  static int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }

  // The object's value, by its type, into `value`.
  const ErrorKind* DecodeValue(const Frame& f, NodeValue* value) {
    const std::int32_t type = f.type->type;
    const std::size_t count = tokens_.size() - f.tokens;
    const Token* first = count ? &tokens_[f.tokens] : nullptr;
    if (type == jk::NT_EMPTY || type == jk::NT_LIST) return MakeValue(value, type, 0, 0, nullptr);
    if (IsNumeric(type)) {
      const bool array = IsNumericArray(type);
      if (array != f.valueIsArray || (!array && count != 1)) return &err::kJsonMismatch;
      const std::int32_t width = f.type->width;
      if (count > kMaxValueBytes / static_cast<std::size_t>(width)) return &err::kValueTooLarge;
      bytes_.resize(count * static_cast<std::size_t>(width));
      for (std::size_t i = 0; i < count; ++i) {
        if (const ErrorKind* e = Element(first[i], BaseOf(type), width, bytes_.data() + i * width)) return e;
      }
      return MakeValue(value, type, width, static_cast<std::int32_t>(count), bytes_.data());
    }
    if (f.valueIsArray) {
      if (type == jk::NT_BYTES) return &err::kJsonMismatch;
      if (const ErrorKind* e = Units(f, type == jk::NT_WSTRING ? 2 : 1)) return e;
    } else {
      if (count != 1) return &err::kJsonMismatch;
      const Token& t = *first;
      if (type == jk::NT_STRING && t.kind == Token::kNull) return MakeValue(value, type, 0, 1, nullptr);
      if (t.kind != Token::kString) return &err::kJsonMismatch;
      const std::u16string_view s = TextOf(t);
      if (type == jk::NT_BYTES) {
        if (s.size() % 2) return &err::kJsonMismatch;
        bytes_.resize(s.size() / 2);
        for (std::size_t i = 0; i < bytes_.size(); ++i) {
          const int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
          if (hi < 0 || lo < 0) return &err::kJsonMismatch;
          bytes_[i] = static_cast<std::uint8_t>(hi << 4 | lo);
        }
      } else if (type == jk::NT_STRING) {
        std::string narrow;
        if (!jk::Utf16ToAnsi(s.data(), s.size(), narrow)) return &err::kJsonMismatch;
        bytes_.assign(narrow.begin(), narrow.end());
      } else {
        bytes_.resize(2 * s.size());
        if (!s.empty()) std::memcpy(bytes_.data(), s.data(), bytes_.size());
      }
    }
    if (type == jk::NT_STRING) bytes_.push_back(0);  // narrow text keeps its terminator
    const std::size_t size = type == jk::NT_WSTRING ? bytes_.size() / 2 : bytes_.size();
    if (bytes_.size() > kMaxValueBytes) return &err::kValueTooLarge;
    return MakeValue(value, type, static_cast<std::int32_t>(size), 1, bytes_.data());
  }

  JsonInput& in_;
  std::string digits_;  // the text of one number
  std::vector<Frame> frames_;
  std::deque<Pending> pending_;  // finished nodes in post order; a deque, as values do not move
  std::vector<Token> tokens_;
  std::u16string pool_;
  std::vector<std::uint8_t> bytes_;  // scratch of one value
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
