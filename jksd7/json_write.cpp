// OP_NODE_TO_JSON: the tree walked with a stack of its own (any depth), under the shared locks of
// the shards it passes, written by RapidJSON's Writer (or PrettyWriter for an indent) into the
// calling thread's output.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/protocol.h"
#include "base/ansi_text.h"
#include "base/jk_assert.h"
#include "jksd7/json_buffer.h"
#include "jksd7/json_forms.h"
#include "jksd7/json_text.h"
#include "jksd7/last_error.h"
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
    if (!Enter(root)) return kRetry;
    while (!stack_.empty() && !out_.Overflowed()) {
      Frame& f = stack_.back();
      const Node& n = table_.At(f.node);
      if (f.left != 0) {
        const NodeIndex member = *f.at;
        --f.left;
        ++f.at;
        // `f` is not used past Enter, which may grow the stack.
        if (!Enter(member)) return kRetry;
        continue;
      }
      w_.EndArray();
      if (!f.object) {
        stack_.pop_back();
      } else if (!f.children && !Children(n).empty()) {
        Key(u"children");
        w_.StartArray();
        f.children = true;
        f.at = Children(n).begin();
        f.left = Children(n).size();
      } else {
        w_.EndObject();
        stack_.pop_back();
      }
    }
    return 1;
  }

 private:
  struct Frame {
    NodeIndex node;
    MemberSeq::const_iterator at;  // the next member to write: each next one costs O(1)
    std::size_t left;              // members still to write
    bool object;                   // a node object, closed after its members
    bool children;                 // writing the children (else the items)
  };

  // Opens the node's items, or its children, to be written next.
  void Push(NodeIndex index, const Node& n, bool object, bool children) {
    const MemberSeq& members = children ? Children(n) : Items(n);
    stack_.push_back({index, members.begin(), members.size(), object, children});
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

  // Writes the node, or opens it and pushes it when it has members. False: its shard cannot be had.
  bool Enter(NodeIndex index) {
    if (!locks_.TakeSharedOf(index)) return false;
    const Node& n = table_.At(index);
    if (n.id == 0 && Children(n).empty() && IsPlain(n)) {
      if (n.type == jk::NT_LIST) {
        w_.StartArray();
        Push(index, n, false, false);
      } else {
        WriteValue(n);
      }
      return true;
    }
    w_.StartObject();
    if (n.id != 0) {
      Key(u"id");
      w_.Int(n.id);
    }
    Key(u"type");
    const JsonTypeName* name = JsonTypeOf(n.type, n.width);
    w_.String(name->name.data(), static_cast<rapidjson::SizeType>(name->name.size()));
    if (n.type == jk::NT_LIST) {
      Key(u"items");
      w_.StartArray();
      Push(index, n, true, false);
      return true;
    }
    if (n.type != jk::NT_EMPTY) {
      Key(u"value");
      WriteValue(n);
    }
    if (Children(n).empty()) {
      w_.EndObject();
    } else {
      Key(u"children");
      w_.StartArray();
      Push(index, n, true, true);
    }
    return true;
  }

  static bool IsPlain(const Node& n) {
    switch (n.type) {
      case jk::NT_EMPTY:
      case jk::NT_LIST:
        return true;
      case jk::NT_INT:
        return n.width == 4;
      case jk::NT_REAL: {
        if (n.width != 8) return false;
        std::uint64_t word = LoadScalar(n);
        double d;
        std::memcpy(&d, &word, sizeof d);
        return std::isfinite(d);
      }
      case jk::NT_WSTRING:
        return true;
      default:
        return false;
    }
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
          // The shortest text of a 4-byte real is the standard library's own, a valid JSON number.
          // Like an 8-byte one's it gets a fraction when it has neither one nor an exponent, so that
          // it reads as a real ("-0" would read as the integer 0).
          char text[40];
          const auto r = std::to_chars(text, text + sizeof text - 2, static_cast<float>(v.d));
          std::size_t length = static_cast<std::size_t>(r.ptr - text);
          if (std::string_view(text, length).find_first_of(".e") == std::string_view::npos) {
            text[length++] = '.';
            text[length++] = '0';
          }
          RawNumber(std::string_view(text, length));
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
        std::string back;
        if (jk::AnsiToUtf16(text, length, wide) && jk::Utf16ToAnsi(wide.data(), wide.size(), back) &&
            back.size() == length && std::memcmp(back.data(), text, length) == 0) {
          String(wide.data(), wide.size());
        } else {
          WriteUnitArray(bytes, length, 1);
        }
        return;
      }
      case jk::NT_WSTRING: {
        const std::u16string_view text = WideUnits(n, units_);
        if (IsWellFormedUtf16(text.data(), text.size())) {
          String(text.data(), text.size());
        } else {
          StringWithLoneSurrogates(text.data(), text.size());
        }
        return;
      }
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
