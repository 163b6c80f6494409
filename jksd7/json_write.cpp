// OP_NODE_TO_JSON: the tree walked with a stack of its own (any depth), under the shared locks of
// the shards it passes, written by RapidJSON's Writer (or PrettyWriter for an indent) into the
// calling thread's output.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/protocol.h"
#include "base/jk_assert.h"
#include "jksd7/json_buffer.h"
#include "jksd7/json_forms.h"
#include "jksd7/json_text.h"
#include "jksd7/json_typed.h"
#include "jksd7/last_error.h"
#include "jksd7/node_name.h"
#include "jksd7/node_table.h"
#include "jksd7/node_value.h"
#include "jksd7/number.h"
#include "jksd7/shard_locks.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

namespace jksd7 {
namespace {

using Utf16 = rapidjson::UTF16<char16_t>;
using PlainWriter = rapidjson::Writer<JsonOutput, Utf16, Utf16, JsonAllocator>;
using IndentWriter = rapidjson::PrettyWriter<JsonOutput, Utf16, Utf16, JsonAllocator>;

template <typename W>
class TreeWriter {
 public:
  TreeWriter(const NodeTable& table, ShardLocks& locks, W& writer, JsonOutput& out)
      : table_(table), locks_(locks), w_(writer), out_(out) {}

  // 1 when written (or cut at the output's limit: see out.Overflowed()), kRetry when a shard below
  // one held is needed.
  std::int32_t Write(NodeIndex root) {
    if (!Enter(root, false)) return kRetry;
    while (!stack_.empty() && !out_.Overflowed()) {
      Frame& f = stack_.back();
      if (f.left != 0) {
        const NodeIndex member = *f.at;
        const bool keyed = f.close == kKeyed;
        --f.left;
        ++f.at;
        // `f` is not used past Enter, which may grow the stack.
        if (!Enter(member, keyed)) return kRetry;
        continue;
      }
      const Node& n = table_.At(f.node);
      switch (f.close) {
        case kArray:
          w_.EndArray();
          stack_.pop_back();
          break;
        case kKeyed:
          w_.EndObject();
          stack_.pop_back();
          break;
        case kTypedItems:
          w_.EndArray();
          if (!Children(n).empty()) {
            Key(kTypedKeyNames[kChildrenKey]);
            w_.StartArray();
            f.close = kTypedChildren;
            f.at = Children(n).begin();
            f.left = Children(n).size();
          } else {
            w_.EndObject();
            stack_.pop_back();
          }
          break;
        case kTypedChildren:
          w_.EndArray();
          w_.EndObject();
          stack_.pop_back();
          break;
      }
    }
    return 1;
  }

 private:
  // How a node's members are written, and what closes them.
  enum Close : std::uint8_t {
    kArray,          // a plain list: an array
    kKeyed,          // a plain object: each member under its name
    kTypedItems,     // a typed object's "items", its "children" after them
    kTypedChildren,  // a typed object's "children"
  };
  struct Frame {
    NodeIndex node;
    MemberSeq::const_iterator at;  // the next member to write: each next one costs O(1)
    std::size_t left;              // members still to write
    Close close;
  };

  void Push(NodeIndex index, const MemberSeq& members, Close close) {
    stack_.push_back({index, members.begin(), members.size(), close});
  }

  void Key(std::u16string_view key) { w_.Key(key.data(), static_cast<rapidjson::SizeType>(key.size())); }
  void String(const char16_t* text, std::size_t length) {
    // Six units a character at most, and the quotes: past the limit, nothing is written.
    if (out_.WouldOverflow(length)) {
      out_.MarkOverflowed();
      return;
    }
    w_.String(text, static_cast<rapidjson::SizeType>(length));
  }
  // Text as a string, or as an object's key: one with lone surrogates keeps them as escapes.
  void Text(std::u16string_view text, bool key) {
    if (IsWellFormedUtf16(text.data(), text.size())) {
      if (!key) {
        String(text.data(), text.size());
      } else if (out_.WouldOverflow(text.size())) {
        out_.MarkOverflowed();
      } else {
        w_.Key(text.data(), static_cast<rapidjson::SizeType>(text.size()));
      }
    } else {
      StringWithLoneSurrogates(text.data(), text.size());  // a string's raw text is a key's too
    }
  }
  // Short ASCII text (a real's name, a time, a number's text) as 16-bit units.
  struct ShortWide {
    explicit ShortWide(std::string_view text) : size(text.size()) {
      JK_ASSERT(size <= std::size(units));
      for (std::size_t i = 0; i < size; ++i) units[i] = static_cast<char16_t>(text[i]);
    }
    char16_t units[40];
    std::size_t size;
  };
  // A string of short ASCII text.
  void Ascii(std::string_view text) {
    const ShortWide wide(text);
    String(wide.units, wide.size);
  }
  // A number's text as it stands (ASCII).
  void RawNumber(std::string_view text) {
    const ShortWide wide(text);
    w_.RawValue(wide.units, wide.size, rapidjson::kNumberType);
  }
  // Text with lone surrogates, which RapidJSON would copy as they are, leaving text that is not
  // UTF-16: every unit escaped as RapidJSON escapes it, and each lone surrogate as its \uXXXX, which
  // reads back as the same unit.
  void StringWithLoneSurrogates(const char16_t* text, std::size_t length) {
    if (out_.WouldOverflow(length)) {
      out_.MarkOverflowed();
      return;
    }
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    escaped_.clear();
    escaped_.push_back(u'"');
    auto escape = [&](char16_t c) {
      escaped_.append(u"\\u");
      for (int shift = 12; shift >= 0; shift -= 4) escaped_.push_back(kHex[(c >> shift) & 15]);
    };
    for (std::size_t i = 0; i < length; ++i) {
      const char16_t c = text[i];
      const bool high = c >= 0xD800 && c < 0xDC00, low = c >= 0xDC00 && c < 0xE000;
      if (high && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        escaped_.push_back(c);
        escaped_.push_back(text[++i]);
      } else if (high || low) {
        escape(c);
      } else if (c == u'"' || c == u'\\') {
        escaped_.push_back(u'\\');
        escaped_.push_back(c);
      } else if (c < 0x20) {
        static constexpr char16_t kShort[] = u"btnvfr";  // 8 to 13; \v has no JSON escape
        if (c >= 8 && c <= 13 && c != 11) {
          escaped_.push_back(u'\\');
          escaped_.push_back(kShort[c - 8]);
        } else {
          escape(c);
        }
      } else {
        escaped_.push_back(c);
      }
    }
    escaped_.push_back(u'"');
    w_.RawValue(escaped_.data(), escaped_.size(), rapidjson::kStringType);
  }

  // Writes the node, or opens it and pushes it when it has members; `keyed` when it is an object's
  // member, under its name. False: a shard it needs cannot be had.
  bool Enter(NodeIndex index, bool keyed) {
    if (!locks_.TakeSharedOf(index)) return false;
    const Node& n = table_.At(index);
    const std::uint8_t marks = MarksOf(n);
    bool plain = n.id == 0 && Children(n).empty() && (keyed || !IsNamed(n)) &&
                 IsPlainValue(n.type, n.width, marks, IsNumericScalar(n.type) ? LoadScalar(n) : 0);
    if (plain && IsObjectMarked(n)) {
      // An object whose text would read as a typed object is written as the typed OBJECT it is.
      const TypedForm form = TypedFormOf(&Items(n), keyed, [&](NodeIndex x) -> const Node* {
        return locks_.TakeSharedOf(x) ? &table_.At(x) : nullptr;
      });
      if (form == TypedForm::kRetry) return false;
      plain = form == TypedForm::kPlain;
    }
    if (keyed) Text(NameOf(n), true);
    if (plain) {
      if (IsObjectMarked(n)) {
        w_.StartObject();
        Push(index, Items(n), kKeyed);
      } else if (n.type == jk::NT_LIST) {
        w_.StartArray();
        Push(index, Items(n), kArray);
      } else {
        WriteValue(n);
      }
      return true;
    }
    w_.StartObject();
    Key(kTypedKeyNames[kMarkerKey]);
    const JsonTypeName* type = JsonTypeOf(n.type, n.width, marks);
    JK_ASSERT(type);
    Text(type->name, false);
    if (n.id != 0) {
      Key(kTypedKeyNames[kIdKey]);
      w_.Int(n.id);
    }
    if (!keyed && IsNamed(n)) {
      Key(kTypedKeyNames[kNameKey]);
      Text(NameOf(n), false);
    }
    if (HasValueKey(*type)) {
      Key(kTypedKeyNames[kValueKey]);
      WriteValue(n);
    }
    if (HasItemsKey(*type)) {
      Key(kTypedKeyNames[kItemsKey]);
      w_.StartArray();
      Push(index, Items(n), kTypedItems);
    } else if (!Children(n).empty()) {
      Key(kTypedKeyNames[kChildrenKey]);
      w_.StartArray();
      Push(index, Children(n), kTypedChildren);
    } else {
      w_.EndObject();
    }
    return true;
  }

  // The units of wide text, copied out of the node's bytes (which need not be aligned for them) into
  // `scratch`.
  static std::u16string_view WideUnits(const Node& n, std::u16string& scratch) {
    const std::size_t count = ValueByteCount(n) / 2;
    scratch.resize(count);
    if (count) std::memcpy(scratch.data(), ValueBytes(n), 2 * count);
    return scratch;
  }

  void WriteElement(Base base, std::int32_t width, const std::uint8_t* p) {
    const Number v = LoadElement(base, width, p);
    switch (base) {
      case Base::kInt:
        w_.Int64(v.i);
        return;
      case Base::kUInt:
        w_.Uint64(v.u);
        return;
      case Base::kReal:
        if (std::isnan(v.d)) {
          Ascii("NaN");
        } else if (std::isinf(v.d)) {
          Ascii(v.d > 0 ? "Infinity" : "-Infinity");
        } else if (width == 8) {
          char text[kRealTextSize];
          RawNumber(std::string_view(text, RealText(v.d, text)));
        } else {
          char text[kRealTextSize];
          RawNumber(std::string_view(text, Real4Text(static_cast<float>(v.d), text)));
        }
        return;
      case Base::kTime: {
        char text[32];
        std::size_t length;
        if (IsoTimeText(v.t, text, &length)) {
          Ascii(std::string_view(text, length));
        } else {
          w_.Uint64(v.t);
        }
        return;
      }
    }
  }

  void WriteUnitArray(const std::uint8_t* bytes, std::size_t count, std::size_t unitSize) {
    w_.StartArray();
    for (std::size_t i = 0; i < count && !out_.Overflowed(); ++i) {
      unsigned unit = bytes[unitSize * i];
      if (unitSize == 2) unit |= static_cast<unsigned>(bytes[2 * i + 1]) << 8;
      w_.Uint(unit);
    }
    w_.EndArray();
  }

  void WriteValue(const Node& n) {
    if (IsNumeric(n.type)) {
      const Base base = BaseOf(n.type);
      std::uint64_t scalar;
      const std::uint8_t* elements = NumericBytes(n, &scalar);
      if (IsBooleanMarked(n) && IsPlainScalar(n.type, n.width, kBooleanMark, *elements | elements[1] << 8)) {
        w_.Bool(elements[0] != 0);
        return;
      }
      if (IsNumericScalar(n.type)) {
        WriteElement(base, n.width, elements);
        return;
      }
      const std::size_t count = static_cast<std::size_t>(ValueCount(n));
      w_.StartArray();
      for (std::size_t i = 0; i < count && !out_.Overflowed(); ++i)
        WriteElement(base, n.width, elements + i * n.width);
      w_.EndArray();
      return;
    }
    const std::uint8_t* bytes = ValueBytes(n);
    const std::size_t size = ValueByteCount(n);
    switch (n.type) {
      case jk::NT_EMPTY:
        w_.Null();
        return;
      case jk::NT_BYTES: {
        if (out_.WouldOverflow(2 * size)) {
          out_.MarkOverflowed();
          return;
        }
        static constexpr char16_t kHex[] = u"0123456789abcdef";
        units_.resize(2 * size);
        for (std::size_t i = 0; i < size; ++i) {
          units_[2 * i] = kHex[bytes[i] >> 4];
          units_[2 * i + 1] = kHex[bytes[i] & 15];
        }
        String(units_.data(), units_.size());
        return;
      }
      case jk::NT_STRING: {
        if (size == 0) {
          w_.Null();  // no text at all, not even its terminator
          return;
        }
        // The bytes before the terminator, through the code page, when they come back as they are.
        const char* text = reinterpret_cast<const char*>(bytes);
        const std::size_t length = size - 1;
        if (out_.WouldOverflow(length)) {
          out_.MarkOverflowed();
          return;
        }
        std::u16string wide;
        if (NarrowAsWide(text, length, &wide)) {
          String(wide.data(), wide.size());
        } else {
          WriteUnitArray(bytes, length, 1);
        }
        return;
      }
      case jk::NT_WSTRING:
        Text(WideUnits(n, units_), false);
        return;
      default:
        return;  // lists are written by the walk
    }
  }

  const NodeTable& table_;
  ShardLocks& locks_;
  W& w_;
  JsonOutput& out_;
  std::vector<Frame> stack_;
  std::u16string units_;    // scratch text of one value
  std::u16string escaped_;  // scratch JSON text of one string
};

template <typename W>
std::int32_t WriteTree(NodeTable& table, ShardLocks& locks, NodeIndex root, JsonOutput& out, W& writer) {
  TreeWriter<W> walk(table, locks, writer, out);
  return walk.Write(root);
}

}  // namespace

std::int32_t NodeToJson(void* record) {
  if (!record) return Fail(err::kNullRecord);
  auto* r = static_cast<jk::JsonRecord*>(record);
  if (r->indent < 0) return Fail(err::kJsonNegativeIndent);
  NodeTable& table = NodeTable::Instance();
  NodeIndex index;
  unsigned shard;
  if (const ErrorKind* e = table.Locate(r->handle, &index, &shard)) return Fail(*e);
  JsonOutput& out = ThreadJsonOutput();
  const std::int32_t result = WithShards([&](ShardLocks& locks) -> std::int32_t {
    if (!locks.TakeShared(ShardBit(shard))) return kRetry;
    if (const ErrorKind* e = table.Check(r->handle, index)) return Fail(*e);
    out.Clear();  // a second run starts over
    if (r->indent == 0) {
      PlainWriter writer(out);
      return WriteTree(table, locks, index, out, writer);
    }
    IndentWriter writer(out);
    writer.SetIndent(' ', static_cast<unsigned>(r->indent));
    return WriteTree(table, locks, index, out, writer);
  });
  if (result != 1) return result;
  if (out.Overflowed()) {
    out.Clear();
    return Fail(err::kJsonTooLong);
  }
  r->text = out.Terminated();
  r->length = static_cast<std::int32_t>(out.Size());
  return 1;
}

}  // namespace jksd7
