// OP_NODE_FROM_JSON: a reader hands each value of the text to a handler (TreeReader) that makes
// the tree's nodes as they finish, in post order, under the home shard's lock. The quick reader
// (json_scan.h) reads every valid text; a text it refuses is read again by RapidJSON's SAX reader,
// iterative (its nesting on a heap stack), which names the error.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/jk_assert.h"
#include "base/protocol.h"
#include "base/ansi_text.h"
#include "jksd7/json_buffer.h"
#include "jksd7/json_forms.h"
#include "jksd7/json_input.h"
#include "jksd7/json_scan.h"
#include "jksd7/json_text.h"
#include "jksd7/json_typed.h"
#include "jksd7/last_error.h"
#include "jksd7/library.h"
#include "jksd7/node_name.h"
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

// A finished node, its members the ones finished just before it.
struct Pending {
  std::int32_t id = 0;
  std::uint32_t items = 0;
  std::uint32_t children = 0;
  std::uint32_t nameLength = 0;
  std::size_t nameAt = 0;               // in the reader's names...
  const char16_t* nameUnits = nullptr;  // ...unless the caller's text holds them, here
  std::uint8_t marks = 0;
  bool skip = false;  // a piece of a typed object's text, not a node of the tree
  // An object of just "#jk":"OBJECT" and "items":[...]: the OBJECT it describes when the object of
  // its items would be typed (decided by the finished nodes, when they are put into the table).
  bool escapedObject = false;
  bool inObject = false;  // the object is a member's value
  // A plain object whose first members came late: its first `lateAfter` members ("items" and
  // "children" arrays) are followed by the `late` ones that go before them (the scalar keys a
  // typed object's text held until it turned out plain).
  std::uint8_t lateAfter = 0, late = 0;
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

// Whether an object may yet be a typed one (json_typed.h): each of its members is checked as it
// comes, so that one that is not is known at once, and the typed node is made when it ends.
enum class Typed : std::uint8_t {
  kNo,      // a plain object
  kMarker,  // its first key is "#jk": its value must name a type
  kMaybe,   // so far, a typed object of `type`
};

// What an object whose first key is "#jk" keeps while it may be a typed one.
struct Candidate {
  const JsonTypeName* type = nullptr;
  bool hasKey[kNotTypedKey] = {};
  std::uint8_t held = 0;                 // the scalar keys whose values are held here, a bit a key
  std::uint8_t arrays = 0;               // "items" and "children" arrays made nodes so far
  std::uint8_t lateAfter = 0, late = 0;  // the held keys made nodes after the arrays (Pending)
  std::size_t root[kNotTypedKey] = {};   // the pending node each key's value made
  std::size_t valueFirst = 0;            // the first pending node of an array "value"
  bool valueIsArray = false;
  std::int32_t id = 0;
  std::size_t nameAt = 0;  // "name", in the reader's names
  std::uint32_t nameLength = 0;
  std::uint32_t itemCount = 0, childCount = 0;
  JsonScalar scalar;       // a scalar "value"
  std::size_t textAt = 0;  // its text, in the reader's pool (where the object's share of it starts)
  std::size_t textLength = 0;
  std::size_t staged = 0;  // where an array value's elements start in the staged bytes
  std::size_t elements = 0;
  bool tooLarge = false;
};

inline constexpr std::uint32_t kNoCandidate = ~std::uint32_t{0};

struct Frame {
  enum Kind : std::uint8_t { kArray, kObject } kind = kArray;
  bool inObject = false;               // the value of an object's member
  bool decodes = false;                // kArray: the "value" of the typed object below, decoded as it comes
  Typed typed = Typed::kNo;            // kObject
  TypedKey key = kMarkerKey;           // kObject, typed: the key whose value comes next
  std::uint32_t members = 0;           // finished members
  std::size_t keyAt = 0;               // kObject: the next member's key, in the reader's names...
  const char16_t* keyUnits = nullptr;  // ...or in the caller's text, here
  std::uint32_t keyLength = 0;
  bool keyIsTyped = false;                 // the next member's key is `key`, not yet in the reader's names
  std::uint32_t candidate = kNoCandidate;  // kObject whose first key is "#jk": its Candidate
};

// Puts finished nodes into the table as the text is read, in the calling thread's home shard, whose
// lock it holds from its making to its end: each node takes its members from the nodes made before
// it that wait for their container (`open`). The tree's root is the one node left waiting at the
// end; a text refused, or given up, leaves no node (the builder drops what it made).
class TableBuilder {
 public:
  TableBuilder()
      : table_(NodeTable::Instance()), home_(NodeTable::HomeShard()), lock_(table_.MutexOf(home_)) {}
  TableBuilder(const TableBuilder&) = delete;
  TableBuilder& operator=(const TableBuilder&) = delete;
  ~TableBuilder() {
    for (NodeIndex index : open_) Drop(index);
    lock_.unlock();
    if (dead_ != kNoIndex) table_.FreeDead(dead_);
  }

  // The pending nodes, in post order, into the table; null, or what refuses them (no memory, a full
  // table). Names are in `names`.
  const ErrorKind* Put(std::deque<Pending>& pending, const std::u16string& names) {
    for (Pending& p : pending) {
      if (const ErrorKind* e = Put(p, names)) return e;
    }
    return nullptr;
  }

  // One finished node.
  const ErrorKind* Put(Pending& p, const std::u16string& names) {
    if (p.skip) return nullptr;
    auto at = [&](NodeIndex index) -> const Node* { return &table_.At(index); };
    NodeIndex made = kNoIndex;  // a node not yet in open_
    try {
      if (p.late) {
        const auto first = open_.end() - static_cast<std::ptrdiff_t>(p.items);
        std::rotate(first, first + p.lateAfter, first + p.lateAfter + p.late);
      }
      // {"#jk":"OBJECT","items":[...]} is the OBJECT of those items when their own object would
      // read as a typed one (else it is the plain object it is): then the node takes the items'
      // list's members, and the two members go.
      const bool escaped = p.escapedObject &&
                           TypedFormOf(&Items(table_.At(open_.back())), p.inObject, at) == TypedForm::kTyped;
      const std::size_t members = escaped ? 0 : std::size_t{p.items} + p.children;
      // Everything that can fail comes before the node is made and linked.
      std::unique_ptr<Members> m;
      if (members) {
        m = std::make_unique<Members>();
        const auto begin = open_.end() - static_cast<std::ptrdiff_t>(members);
        const auto middle = begin + p.items;
        m->items.Assign(begin, middle);
        m->children.Assign(middle, open_.end());
      }
      if (const ErrorKind* refused = table_.Allocate(home_, &made)) return refused;
      Node& n = table_.At(made);
      n.id = p.id;
      p.value.SwapInto(n);
      if (p.marks) SetMarks(n, p.marks);
      if (p.nameLength) {
        SetNewNodeName(n, p.nameUnits ? std::u16string_view(p.nameUnits, p.nameLength)
                                      : std::u16string_view(names).substr(p.nameAt, p.nameLength));
      }
      if (escaped) {
        Node& list = table_.At(open_.back());
        n.members = list.members;
        list.members = nullptr;
        Drop(open_.back());
        Drop(open_[open_.size() - 2]);
        open_.resize(open_.size() - 2);
      } else if (m) {
        // Each member's one reference, from its making, is now its container's.
        for (NodeIndex x : m->items) table_.At(x).holders = 1;
        for (NodeIndex x : m->children) table_.At(x).holders = 1;
        n.members = m.release();
        open_.resize(open_.size() - members);
      }
      open_.push_back(made);  // the node owns its members now: if this fails, both go
    } catch (const std::bad_alloc&) {
      if (made != kNoIndex) Drop(made);
      return &err::kOutOfMemory;
    }
    return nullptr;
  }

  // At the end of the text: the root's handle (the builder keeps no node then).
  jk::NodeHandle Root() {
    JK_ASSERT(open_.size() == 1);
    const jk::NodeHandle root = table_.HandleOf(open_.back());
    open_.clear();
    return root;
  }

 private:
  void Drop(NodeIndex index) {
    if (table_.DropRef(index)) dead_ = table_.ChainDead(index, dead_);
  }

  NodeTable& table_;
  const unsigned home_;
  std::unique_lock<ShardMutex> lock_;
  std::vector<NodeIndex> open_;  // made nodes that wait for their container
  NodeIndex dead_ = kNoIndex;    // dropped nodes, freed once the lock is let go
};

// The readers' handler (json_scan.h, and RapidJSON's handler concept): the structure of the text
// into finished nodes; plain values as they are, and typed objects (json_typed.h) as the nodes they
// describe.
class TreeReader {
 public:
  using Ch = char16_t;

  // `in`: RapidJSON's input, or null for the quick reader (whose refusals name no place).
  TreeReader(JsonInput* in, TableBuilder& builder) : in_(in), builder_(builder) {}

  const ErrorKind* error() const { return error_; }
  std::size_t errorOffset() const { return errorOffset_; }
  // What refused a node the table was to take (no memory, a full table), which stopped the reading.
  const ErrorKind* builderError() const { return builderError_; }

  bool Null() { return Scalar(JsonScalar{JsonScalar::kNull}, {}); }
  bool Bool(bool b) {
    JsonScalar t{JsonScalar::kBool};
    t.flag = b;
    return Scalar(t, {});
  }
  // Numbers. RapidJSON's input shows each valid number as the stand-in '0' and keeps its text, which
  // is read here (RapidJSON's own conversion is not used, nor its copy of a number's text, which in
  // 16-bit units can read memory its stack has moved). A number the input showed as it stands runs
  // on into more number characters, so the parser refuses the text right after it; it stands as 0
  // until then.
  bool Int(int) { return InputNumber(); }
  bool Int64(std::int64_t) { return InputNumber(); }
  bool Uint(unsigned) { return InputNumber(); }
  bool Uint64(std::uint64_t) { return InputNumber(); }
  bool Double(double) { return InputNumber(); }
  bool RawNumber(const Ch*, rapidjson::SizeType, bool) { return InputNumber(); }
  bool String(const Ch* s, rapidjson::SizeType length, bool) {
    in_->StringEnded();
    return String(std::u16string_view(s, length));
  }
  bool Key(const Ch* s, rapidjson::SizeType length, bool) {
    in_->StringEnded();
    return Key(std::u16string_view(s, length), false);
  }
  bool EndObject(rapidjson::SizeType) { return EndObject(); }
  bool EndArray(rapidjson::SizeType) { return EndArray(); }

  bool String(std::u16string_view text) { return Scalar(JsonScalar{JsonScalar::kString}, text); }
  bool StartObject() {
    Opening();
    if (!Enter(Frame::kObject)) return false;
    Frame& f = frames_.back();
    f.inObject = frames_.size() > 1 && frames_[frames_.size() - 2].kind == Frame::kObject;
    return true;
  }
  // `lasting`: the key's units stay where they are until the reading ends (in the caller's text).
  bool Key(std::u16string_view name, bool lasting) {
    Frame& f = frames_.back();
    const std::size_t length = name.size();
    if (length > kMaxNameUnits) return Fail(err::kValueTooLarge);
    // A typed object's key is kept as its number; its text is wanted only for a plain object.
    f.keyIsTyped = false;
    if (f.members == 0) {
      if (name == kTypedKeyNames[kMarkerKey]) {
        f.typed = Typed::kMarker;
        f.key = kMarkerKey;
        f.candidate = static_cast<std::uint32_t>(candidates_.size());
        Candidate& c = candidates_.emplace_back();
        c.textAt = pool_.size();
        c.staged = staged_.size();
        f.keyIsTyped = true;
      }
    } else if (f.typed == Typed::kMaybe) {
      const TypedKey key = TypedKeyNamed(name);
      if (TypedKeyAllowed(*Cand(f).type, f.key, key, f.inObject)) {
        f.key = key;
        f.keyIsTyped = true;
      } else {
        Plain(f);
      }
    }
    if (!f.keyIsTyped) {
      f.keyLength = static_cast<std::uint32_t>(length);
      if (lasting) {
        f.keyUnits = name.data();
      } else {
        f.keyUnits = nullptr;
        f.keyAt = names_.size();
        names_.append(name);
      }
    }
    return true;
  }
  bool EndObject() {
    Frame& f = frames_.back();
    bool typed = false, extras = false;
    if (f.typed == Typed::kMaybe) {
      const Candidate& c = Cand(f);
      typed = c.hasKey[kValueKey] == HasValueKey(*c.type) && c.hasKey[kItemsKey] == HasItemsKey(*c.type);
      extras = c.hasKey[kIdKey] || c.hasKey[kNameKey] || c.hasKey[kChildrenKey];
    }
    if (typed && !extras && (Cand(f).type->marks & kObjectMark)) {
      // Typed only when the object of its items would be: decided once they are nodes.
      Pending& p = PushObject(f);
      p.escapedObject = true;
      p.inObject = f.inObject;
    } else {
      if (typed) {
        Pending& p = Push();
        typed = !TypedValue(f, &p.value) && (extras || !PlainValue(f));
        if (typed) {
          MakeTyped(f, p);
        } else {
          pending_.pop_back();
        }
      }
      if (!typed) PushObject(f);
    }
    if (f.candidate != kNoCandidate) {
      pool_.resize(Cand(f).textAt);
      staged_.resize(Cand(f).staged);
      candidates_.pop_back();
    }
    frames_.pop_back();
    return Finished();
  }
  bool StartArray() {
    bool decodes = false;
    if (!frames_.empty() && frames_.back().decodes) {
      Plain(frames_[frames_.size() - 2]);  // an element of an array value is no array
    } else if (!frames_.empty() && frames_.back().kind == Frame::kObject &&
               frames_.back().typed != Typed::kNo) {
      Frame& f = frames_.back();
      switch (f.key) {
        case kValueKey:
          if (IsArrayValued(*Cand(f).type) || Cand(f).type->type == jk::NT_STRING) {
            Release(f);
            decodes = true;
            Cand(f).valueIsArray = true;
            Cand(f).valueFirst = pending_.size();
          } else {
            Plain(f);
          }
          break;
        case kItemsKey:
        case kChildrenKey:
          if (f.typed == Typed::kMaybe) break;  // the held keys stay held
          [[fallthrough]];
        default:
          Plain(f);
      }
    }
    if (!Enter(Frame::kArray)) return false;
    frames_.back().decodes = decodes;
    return true;
  }
  bool EndArray() {
    const Frame f = frames_.back();
    frames_.pop_back();
    Pending& p = Push();
    p.items = f.members;
    p.value.SetNone(jk::NT_LIST);
    if (!Finished()) return false;  // before anything the checks below may add
    if (!frames_.empty() && frames_.back().typed == Typed::kMaybe) {
      Frame& object = frames_.back();
      if (object.key == kItemsKey || object.key == kChildrenKey) ++Cand(object).arrays;
      if (object.key == kChildrenKey && f.members == 0) Plain(object);  // no children are written so
      if (object.key == kChildrenKey) Cand(object).childCount = f.members;
      if (object.key == kItemsKey) Cand(object).itemCount = f.members;
      if (f.decodes && Cand(object).type->type == jk::NT_STRING) {
        // Narrow text is written as its units only when the code page does not give it back.
        const char* units = reinterpret_cast<const char*>(staged_.data() + Cand(object).staged);
        if (NarrowAsWide(units, staged_.size() - Cand(object).staged, &wide_)) Plain(object);
      }
    }
    return true;
  }

 private:
  bool Fail(const ErrorKind& kind) { return FailAt(kind, in_ ? in_->Tell() : 0); }
  bool FailAt(const ErrorKind& kind, std::size_t offset) {
    if (!error_) {
      error_ = &kind;
      errorOffset_ = offset;
    }
    return false;
  }

  bool Enter(Frame::Kind kind) {
    if (frames_.size() >= kMaxJsonDepth) return Fail(err::kJsonTooDeep);
    frames_.emplace_back().kind = kind;
    return true;
  }

  // A node finishes: with no typed object's text open around it, it goes into the table at once
  // (Finished), and waits in `direct_`; else in pending_.
  Pending& Push() {
    if (!candidates_.empty()) return pending_.emplace_back();
    JK_ASSERT(!direct_ && pending_.empty());
    return direct_.emplace();
  }
  Pending& Last() { return direct_ ? *direct_ : pending_.back(); }

  // The plain object of the frame's members.
  Pending& PushObject(Frame& f) {
    std::uint8_t lateAfter = 0, late = 0;
    if (f.candidate != kNoCandidate) {
      Release(f);
      lateAfter = Cand(f).lateAfter;
      late = Cand(f).late;
    }
    Pending& p = Push();
    p.items = f.members;
    p.marks = kObjectMark;
    p.lateAfter = lateAfter;
    p.late = late;
    p.value.SetNone(jk::NT_LIST);
    return p;
  }
  Candidate& Cand(const Frame& f) {
    JK_ASSERT(f.candidate < candidates_.size());
    return candidates_[f.candidate];
  }
  const Candidate& Cand(const Frame& f) const { return candidates_[f.candidate]; }

  // An object opens: no key of a typed object, nor an element of its value, is one.
  void Opening() {
    if (frames_.empty()) return;
    Frame& f = frames_.back();
    if (f.kind == Frame::kObject) {
      if (f.typed != Typed::kNo) Plain(f);
    } else if (f.decodes) {
      Plain(frames_[frames_.size() - 2]);
    }
  }

  // The object is a plain one after all.
  void Plain(Frame& object) {
    if (Cand(object).held) Release(object);
    object.typed = Typed::kNo;
    if (!frames_.empty() && &object != &frames_.back() && frames_.back().decodes)
      frames_.back().decodes = false;
  }

  // A node finished: counted and named, and into the table at once, unless a typed object's text is
  // open around it: then the nodes wait, pending, until the object ends, since it may turn out to
  // be a typed one whose pieces are no nodes.
  bool Finished() {
    Count();
    if (!candidates_.empty()) return true;
    const ErrorKind* e = nullptr;
    if (direct_) {
      e = builder_.Put(*direct_, names_);
      // Its key was the last of the names (the keys of the members in it are gone before it): the
      // names are a stack of the keys of the members being read.
      if (!direct_->nameUnits && direct_->nameAt + direct_->nameLength == names_.size())
        names_.resize(direct_->nameAt);
      direct_.reset();
    } else {
      e = builder_.Put(pending_, names_);  // a typed object's text, just ended
      pending_.clear();
    }
    if (e) {
      builderError_ = e;
      return false;
    }
    return true;
  }

  // Its container counts the node just pending, and an object's member is named by its key.
  void Count() {
    if (frames_.empty()) return;
    Frame& f = frames_.back();
    ++f.members;
    if (f.kind != Frame::kObject) return;
    if (f.keyIsTyped) {
      f.keyUnits = nullptr;
      f.keyAt = names_.size();
      f.keyLength = static_cast<std::uint32_t>(kTypedKeyNames[f.key].size());
      names_.append(kTypedKeyNames[f.key]);
      f.keyIsTyped = false;
    }
    Pending& p = Last();
    p.nameAt = f.keyAt;
    p.nameUnits = f.keyUnits;
    p.nameLength = f.keyLength;
    if (f.typed != Typed::kNo) {
      Cand(f).hasKey[f.key] = true;
      Cand(f).root[f.key] = pending_.size() - 1;
    }
  }

  bool InputNumber() {
    std::u16string_view text;
    std::size_t at;
    if (!in_->TakeNumber(&text, &at)) {
      text = u"0";
      at = in_->Tell();
    }
    return Number(text, at);
  }

 public:
  // A number of JSON's grammar, its text starting at `at`.
  bool Number(std::u16string_view text, std::size_t at) {
    // Integers exact to 64 bits, every other number correctly rounded to the nearest real: too small
    // ones to a zero of their sign or a subnormal, too large ones refused. The text is valid JSON
    // here, so integers of up to 19 digits (which fit 64 bits unsigned) are summed on the way, and
    // every other text of a usual length goes to the real conversion as it stands.
    JsonScalar t{JsonScalar::kReal};
    if (WholeNumber(text, &t)) return Scalar(t, {});
    jksd7::Number n;
    bool whole = true;
    if (!ShortReal(text, &n, &whole)) {
      digits_.assign(text.begin(), text.end());  // ASCII: digits, signs, '.', 'e'
      if (const ErrorKind* e = ParseNumber(digits_, &n))
        return FailAt(e == &err::kValueRange ? err::kJsonNumberTooBig : err::kJsonSyntax, at);
      whole = digits_.find_first_of(".eE") == std::string::npos;
    }
    switch (n.kind) {
      case Base::kInt:
        t.kind = JsonScalar::kInt;
        t.i = n.i;
        break;
      case Base::kUInt:
        t.kind = JsonScalar::kUint;
        t.u = n.u;
        break;
      default:
        t.d = n.d;
        t.integerText = whole;
    }
    return Scalar(t, {});
  }

 private:
  // A valid JSON number's text that is an integer of at most 19 digits, as JSON reads it: an I4 or
  // I8 when it fits 64 bits signed, else a U8; "-0" is the real -0.0.
  static bool WholeNumber(std::u16string_view text, JsonScalar* out) {
    const bool negative = text[0] == u'-';
    const std::size_t from = negative ? 1 : 0;
    if (text.size() - from > 19) return false;
    std::uint64_t v = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c < u'0' || c > u'9') return false;
      v = v * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    constexpr std::uint64_t kLargestSigned = std::numeric_limits<std::int64_t>::max();
    if (negative) {
      if (v == 0) {
        out->kind = JsonScalar::kReal;
        out->d = -0.0;
        out->integerText = true;
      } else if (v <= kLargestSigned + 1) {
        out->kind = JsonScalar::kInt;
        out->i = static_cast<std::int64_t>(0 - v);
      } else {
        return false;  // below -2^63: a real
      }
    } else if (v <= kLargestSigned) {
      out->kind = JsonScalar::kInt;
      out->i = static_cast<std::int64_t>(v);
    } else {
      out->kind = JsonScalar::kUint;
      out->u = v;
    }
    return true;
  }

  // A valid JSON number's text of a usual length, to the nearest real (or an integer past 19 digits
  // that fits 64 bits); false for a longer one, or one past the largest real.
  static bool ShortReal(std::u16string_view text, jksd7::Number* out, bool* whole) {
    char units[64];
    if (text.size() > sizeof units) return false;
    bool fraction = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = static_cast<char>(text[i]);
      fraction = fraction || c == '.' || c == 'e' || c == 'E';
      units[i] = c;
    }
    if (!fraction) return false;  // a long integer: ParseNumber reads it exactly
    double d = 0.0;
    if (!RealOfJsonNumber(std::string_view(units, text.size()), &d)) return false;
    *out = jksd7::Number::Real(d);
    *whole = false;
    return true;
  }

  // A scalar: a node, and for a typed object a key's value or an element of its array value. A
  // typed object's scalar keys are held by its frame, and made nodes only if it is a plain object.
  bool Scalar(const JsonScalar& t, std::u16string_view text) {
    if (!frames_.empty()) {
      Frame& f = frames_.back();
      if (f.kind == Frame::kObject) {
        if (f.typed != Typed::kNo) {
          const TypedKey key = f.key;
          KeyScalar(f, t, text);
          if (f.typed == Typed::kMaybe) {
            Cand(f).held |= static_cast<std::uint8_t>(1u << key);
            Cand(f).hasKey[key] = true;
            ++f.members;
            return true;
          }
        }
      } else if (f.decodes) {
        Element(frames_[frames_.size() - 2], t, text);
      }
    }
    if (const ErrorKind* e = PushPlain(t, text)) return Fail(*e);
    return Finished();
  }

  // The node of a plain scalar.
  const ErrorKind* PushPlain(const JsonScalar& t, std::u16string_view text) {
    if (t.kind == JsonScalar::kString) {
      if (text.size() > kMaxValueBytes / 2) return &err::kValueTooLarge;
      return MakeValue(&Push().value, jk::NT_WSTRING, static_cast<std::int32_t>(text.size()), 1, text.data());
    }
    Pending& p = Push();
    switch (t.kind) {
      case JsonScalar::kBool:
        // As a VT_BOOL put stores it, a 2-byte integer, VARIANT_TRUE (-1) or 0, marked boolean.
        p.marks = kBooleanMark;
        p.value.SetScalar(jk::NT_INT, 2, t.flag ? 0xFFFF : 0);
        break;
      case JsonScalar::kInt: {
        const bool narrow = t.i >= std::numeric_limits<std::int32_t>::min() &&
                            t.i <= std::numeric_limits<std::int32_t>::max();
        p.value.SetScalar(jk::NT_INT, narrow ? 4 : 8,
                          narrow ? static_cast<std::uint32_t>(t.i) : static_cast<std::uint64_t>(t.i));
        break;
      }
      case JsonScalar::kUint:
        p.value.SetScalar(jk::NT_UINT, 8, t.u);
        break;
      case JsonScalar::kReal: {
        std::uint64_t word;
        std::memcpy(&word, &t.d, sizeof word);
        p.value.SetScalar(jk::NT_REAL, 8, word);
        break;
      }
      default:
        break;  // null: an empty node
    }
    return nullptr;
  }

  // The scalar keys a typed object's frame holds become the nodes of a plain object's members, in
  // their order; nothing came after them yet.
  void Release(Frame& f) {
    if (f.candidate == kNoCandidate || !Cand(f).held) return;
    Candidate& c = Cand(f);
    if (c.arrays) {
      c.lateAfter = c.arrays;
      c.late = static_cast<std::uint8_t>(__builtin_popcount(c.held));
    }
    for (std::uint8_t k = kMarkerKey; k <= kValueKey; ++k) {
      if (!(Cand(f).held & (1u << k))) continue;
      JsonScalar t{JsonScalar::kString};
      std::u16string_view text;
      switch (k) {
        case kMarkerKey:
          text = Cand(f).type->name;
          break;
        case kIdKey:
          t.kind = JsonScalar::kInt;
          t.i = Cand(f).id;
          break;
        case kNameKey:
          text = std::u16string_view(names_).substr(Cand(f).nameAt, Cand(f).nameLength);
          break;
        default:
          t = Cand(f).scalar;
          text = std::u16string_view(pool_).substr(Cand(f).textAt, Cand(f).textLength);
      }
      // No text of the input is too large for a value (kMaxJsonUnits).
      const ErrorKind* e = PushPlain(t, text);
      JK_ASSERT(!e);
      static_cast<void>(e);
      Pending& p = pending_.back();
      p.nameAt = names_.size();
      p.nameLength = static_cast<std::uint32_t>(kTypedKeyNames[k].size());
      names_.append(kTypedKeyNames[k]);
      Cand(f).root[k] = pending_.size() - 1;
    }
    Cand(f).held = 0;
  }

  // An element of a typed object's array value, decoded as it comes.
  void Element(Frame& object, const JsonScalar& t, std::u16string_view text) {
    const bool units = Cand(object).type->type == jk::NT_STRING;
    const std::size_t size = units ? 1 : static_cast<std::size_t>(Cand(object).type->width);
    if (!Cand(object).tooLarge && (Cand(object).elements + 1) * size > kMaxValueBytes)
      Cand(object).tooLarge = true;
    std::uint8_t scratch[8];
    std::uint8_t* out = scratch;  // past the largest value, elements are still checked
    if (!Cand(object).tooLarge) {
      staged_.resize(staged_.size() + size);
      out = staged_.data() + staged_.size() - size;
    }
    ++Cand(object).elements;
    if (!(units ? ReadExactUnit(t, out) : ReadExactElement(*Cand(object).type, t, text, out))) Plain(object);
  }

  void KeyScalar(Frame& f, const JsonScalar& t, std::u16string_view text) {
    switch (f.key) {
      case kMarkerKey:
        Cand(f).type = t.kind == JsonScalar::kString ? JsonTypeNamed(text) : nullptr;
        f.typed = Cand(f).type ? Typed::kMaybe : Typed::kNo;
        return;
      case kIdKey:
        if (t.kind == JsonScalar::kInt && t.i != 0 && t.i >= std::numeric_limits<std::int32_t>::min() &&
            t.i <= std::numeric_limits<std::int32_t>::max()) {
          Cand(f).id = static_cast<std::int32_t>(t.i);
          return;
        }
        break;
      case kNameKey:
        if (t.kind == JsonScalar::kString && !text.empty()) {
          Cand(f).nameAt = names_.size();
          Cand(f).nameLength = static_cast<std::uint32_t>(text.size());
          names_.append(text);
          return;
        }
        break;
      case kValueKey:
        if (!IsArrayValued(*Cand(f).type)) {
          Cand(f).scalar = t;
          Cand(f).textLength = text.size();
          pool_.append(text);  // nothing else of this object is in the pool
          return;
        }
        break;
      default:
        break;  // "items" and "children" are arrays
    }
    Plain(f);
  }

  // The typed object's value, by its type, into `value`: null, or what refuses it (the object is then
  // a plain one).
  const ErrorKind* TypedValue(const Frame& f, NodeValue* value) {
    const JsonTypeName& type = *Cand(f).type;
    if (!HasValueKey(type)) return MakeValue(value, type.type, 0, 0, nullptr);
    const std::u16string_view text = std::u16string_view(pool_).substr(Cand(f).textAt, Cand(f).textLength);
    if (IsNumericScalar(type.type)) {
      std::uint8_t bytes[8];
      if (!ReadExactElement(type, Cand(f).scalar, text, bytes)) return &err::kJsonMismatch;
      return MakeValue(value, type.type, type.width, 1, bytes);
    }
    if (Cand(f).tooLarge) return &err::kValueTooLarge;
    if (IsNumericArray(type.type)) {
      return MakeValue(value, type.type, type.width, static_cast<std::int32_t>(Cand(f).elements),
                       staged_.data() + Cand(f).staged);
    }
    if (Cand(f).valueIsArray) {  // narrow text as its units
      bytes_.assign(staged_.begin() + static_cast<std::ptrdiff_t>(Cand(f).staged), staged_.end());
      bytes_.push_back(0);  // narrow text keeps its terminator
    } else if (!ReadExactText(type.type, Cand(f).scalar, text, &bytes_)) {
      return &err::kJsonMismatch;
    }
    if (bytes_.size() > kMaxValueBytes) return &err::kValueTooLarge;
    if (type.type == jk::NT_STRING && bytes_.empty()) return MakeValue(value, type.type, 0, 1, nullptr);
    const std::size_t size = type.type == jk::NT_WSTRING ? bytes_.size() / 2 : bytes_.size();
    return MakeValue(value, type.type, static_cast<std::int32_t>(size), 1, bytes_.data());
  }

  // Whether the typed object's value, with no id, name or children, is one plain JSON holds: then
  // the object is not the writer's text for it, and is a plain one.
  bool PlainValue(const Frame& f) const {
    std::uint64_t word = 0;
    if (IsNumericScalar(Cand(f).type->type)) {
      const std::u16string_view text = std::u16string_view(pool_).substr(Cand(f).textAt, Cand(f).textLength);
      ReadExactElement(*Cand(f).type, Cand(f).scalar, text, reinterpret_cast<std::uint8_t*>(&word));
    }
    return IsPlainValue(Cand(f).type->type, Cand(f).type->width, Cand(f).type->marks, word);
  }

  // The pieces of the typed object's text are no nodes; the items and children stay, as the node's.
  void MakeTyped(const Frame& f, Pending& p) {
    for (std::uint8_t k = 0; k < kNotTypedKey; ++k) {
      if (Cand(f).hasKey[k] && !(Cand(f).held & (1u << k))) pending_[Cand(f).root[k]].skip = true;
    }
    if (Cand(f).valueIsArray) {
      for (std::size_t i = Cand(f).valueFirst; i < Cand(f).root[kValueKey]; ++i) pending_[i].skip = true;
    }
    p.id = Cand(f).id;
    p.nameAt = Cand(f).nameAt;
    p.nameLength = Cand(f).nameLength;
    p.marks = Cand(f).type->marks;
    p.items = Cand(f).itemCount;
    p.children = Cand(f).childCount;
  }

  JsonInput* const in_;
  std::string digits_;  // the text of one number
  std::vector<Frame> frames_;
  std::vector<Candidate> candidates_;  // of the objects in frames_ that may be typed, innermost last
  TableBuilder& builder_;
  const ErrorKind* builderError_ = nullptr;
  std::optional<Pending> direct_;     // the node finished last, when none waits (Push)
  std::deque<Pending> pending_;       // finished nodes in post order; a deque, as values do not move
  std::u16string names_;              // members' keys and typed objects' names
  std::u16string pool_;               // typed objects' scalar values' text
  std::vector<std::uint8_t> staged_;  // typed objects' array values decoded as they come
  std::vector<std::uint8_t> bytes_;   // scratch of one value
  std::u16string wide_;               // scratch text
  const ErrorKind* error_ = nullptr;
  std::size_t errorOffset_ = 0;
};

}  // namespace

std::int32_t NodeFromJson(void* record) {
  return NodeFromJsonWith(record, JsonReaders::kQuickFirst);
}

std::int32_t NodeFromJsonWith(void* record, JsonReaders readers) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::JsonRecord*>(record);
  if (r->length < 0 || (!r->text && r->length > 0)) return Fail(err::kJsonBadLength);
  if (r->length > jk::kMaxJsonUnits) return Fail(err::kJsonTooLong);
  static const char16_t kNoText[] = u"";
  const char16_t* text = r->text ? r->text : kNoText;
  const auto length = static_cast<std::size_t>(r->length);
  // The quick reader reads every valid text; what it refuses, RapidJSON's reads again, and its error
  // is the one reported (the two take the same texts, and hand the handler the same values).
  if (readers != JsonReaders::kCarefulOnly) {
    JsonScanner scanner(text, length);
    TableBuilder builder;
    TreeReader tree(nullptr, builder);
    if (scanner.Read(tree)) {
      r->handle = builder.Root();
      return 1;
    }
    if (const ErrorKind* e = tree.builderError()) return Fail(*e);  // not the text's fault
    if (readers == JsonReaders::kQuickOnly) return Fail(err::kJsonSyntax);
  }
  JsonInput in(text, length);
  TableBuilder builder;
  TreeReader tree(&in, builder);
  JsonAllocator allocator;
  rapidjson::GenericReader<Utf16, Utf16, JsonAllocator> reader(&allocator);
  const rapidjson::ParseResult parsed = reader.Parse<rapidjson::kParseIterativeFlag>(in, tree);
  if (const ErrorKind* e = tree.builderError()) return Fail(*e);
  if (parsed.IsError()) {
    if (parsed.Code() == rapidjson::kParseErrorTermination && tree.error())
      return FailAt(*tree.error(), text, tree.errorOffset());
    return FailAt(*kParseErrors[parsed.Code()], text, parsed.Offset());
  }
  // A zero unit ends the reader's view of the text: anything after it is text after the value.
  if (in.Tell() != length) return FailAt(err::kJsonNotSingular, text, in.Tell());
  r->handle = builder.Root();
  return 1;
}

}  // namespace jksd7
