// JSON numbers against the C library's conversions, bit for bit, natively under the sanitizers:
// millions of generated number texts read as the nearest real (glibc's strtod rounds correctly), and
// millions of random reals written with the fewest digits that read back to them.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/jksd7/test_client.h"
#include "tests/jksd7/xorshift.h"

namespace jksd7test {
namespace {

class JsonNumbers : public LibraryTest {};

// Number texts of every shape JSON allows: random digits, long mantissas, leading and trailing
// zeros, exponents at every edge, and the decimal midpoints between neighbouring reals (normal and
// subnormal) with texts just below and above them.
class NumberTexts {
 public:
  explicit NumberTexts(std::uint32_t seed) : rng_(Xorshift::Seeded(seed)) {}

  std::string Next() {
    switch (rng_.Below(6)) {
      case 0:
        return Random(1 + rng_.Below(20));
      case 1:
        return Random(1 + rng_.Below(rng_.Below(8) ? 40 : 800));
      case 2:
        return Midpoint();
      case 3:
        return Shortened();
      case 4:
        return Zeros();
      default:
        return Edge();
    }
  }

 private:
  char Digit() { return static_cast<char>('0' + rng_.Below(10)); }

  // An exponent near the edges of the reals, or anywhere.
  long Exponent() {
    static constexpr long kEdges[] = {0, 22, 23, 292, 307, 308, 309, 310, 324, 325, 326, 340, 343, 400};
    switch (rng_.Below(4)) {
      case 0:
        return static_cast<long>(rng_.Below(700)) - 350;
      case 1:
        return static_cast<long>(rng_.Below(100000)) - 50000;
      default: {
        const long e = kEdges[rng_.Below(std::size(kEdges))] + static_cast<long>(rng_.Below(5)) - 2;
        return rng_.Below(2) ? -e : e;
      }
    }
  }

  // [-](0|[1-9]digits)[.digits][e[+-]digits] with about `digits` digits in the mantissa.
  std::string Random(std::uint32_t digits) {
    std::string s;
    if (rng_.Below(2)) s += '-';
    const std::uint32_t before = rng_.Below(digits + 1);
    if (before == 0) {
      s += '0';
    } else {
      s += static_cast<char>('1' + rng_.Below(9));
      for (std::uint32_t i = 1; i < before; ++i) s += Digit();
    }
    if (before < digits) {
      s += '.';
      for (std::uint32_t i = before; i < digits; ++i) s += Digit();
    }
    if (rng_.Below(4)) {
      s += rng_.Below(2) ? 'e' : 'E';
      const long e = Exponent();
      if (e < 0) {
        s += '-';
      } else if (rng_.Below(2)) {
        s += '+';
      }
      if (rng_.Below(8) == 0) s += "000";  // leading zeros of the exponent
      s += std::to_string(std::labs(e));
    }
    return s;
  }

  double RandomReal() {
    std::uint64_t w = static_cast<std::uint64_t>(rng_.Next()) << 42 ^
                      static_cast<std::uint64_t>(rng_.Next()) << 21 ^ rng_.Next();
    if (rng_.Below(3) == 0) w &= 0x800FFFFFFFFFFFFFull;  // subnormal
    w &= ~(std::uint64_t{1} << 62) | (rng_.Below(2) ? ~std::uint64_t{0} : 0);
    double d;
    std::memcpy(&d, &w, 8);
    return std::isfinite(d) ? d : 1.5;
  }

  // The exact decimal of the point halfway between a real and the next one up (a long double holds
  // it exactly), as it is, or nudged below or above by a last digit.
  std::string Midpoint() {
    const double d = std::fabs(RandomReal());
    const double up = std::nextafter(d, INFINITY);
    if (!std::isfinite(up)) return "1.0";
    const long double mid = (static_cast<long double>(d) + up) / 2;
    char text[1500];
    std::snprintf(text, sizeof text, "%.1100Le", mid);
    std::string s = text;
    // Drop the trailing zeros of the exact expansion, then perhaps one more digit or a nudge.
    const std::size_t e = s.find('e');
    std::string mantissa = s.substr(0, e), exponent = s.substr(e);
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa += '0';
    switch (rng_.Below(3)) {
      case 0:
        break;
      case 1:
        mantissa += "0000001";  // just above
        break;
      default:
        if (mantissa.size() > 3) mantissa.pop_back();  // just below (the last digit is not 0)
        if (mantissa.back() == '.') mantissa.pop_back();
        break;
    }
    return (rng_.Below(2) ? "-" : "") + mantissa + exponent;
  }

  // A real's digits cut to 1 to 25 significant digits: texts near the reals, not on them.
  std::string Shortened() {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", static_cast<int>(rng_.Below(25)), RandomReal());
    return text;
  }

  // Zeros and ones behind many zeros: 0e400, 0.000e-99999, 1000...e-400.
  std::string Zeros() {
    std::string s = rng_.Below(2) ? "-" : "";
    const std::uint32_t zeros = rng_.Below(500);
    if (rng_.Below(2)) {
      s += "0.0" + std::string(zeros, '0') + (rng_.Below(2) ? "" : "1");
    } else {
      s += "1" + std::string(zeros, '0');
    }
    const long e = Exponent();
    return s + "e" + std::to_string(e);
  }

  // Around the largest real and the smallest subnormal.
  std::string Edge() {
    static const char* const kEdges[] = {
        "1.7976931348623157e308",  "1.7976931348623158e308",  "1.797693134862315807e308",
        "1.7976931348623159e308",  "4.9406564584124654e-324", "2.4703282292062327e-324",
        "2.4703282292062328e-324", "2.2250738585072011e-308", "2.2250738585072014e-308",
        "9007199254740993",        "18446744073709551616",    "9223372036854775808",
    };
    std::string s = kEdges[rng_.Below(std::size(kEdges))];
    if (rng_.Below(2)) {
      const std::size_t at = s.find('e');
      s.insert(at == std::string::npos ? s.size() : at, std::string(rng_.Below(30), Digit()));
    }
    return (rng_.Below(2) ? "-" : "") + s;
  }

  Xorshift rng_;
};

// strtod's answer: the nearest real, or nothing past the largest one.
std::optional<double> Expected(const std::string& text) {
  errno = 0;
  const double d = std::strtod(text.c_str(), nullptr);
  if (std::isinf(d)) return std::nullopt;
  return d;
}

std::uint64_t Bits(double d) {
  std::uint64_t w;
  std::memcpy(&w, &d, 8);
  return w;
}

Owned Read(const std::string& json) {
  const std::u16string wide(json.begin(), json.end());
  jk::JsonRecord r{};
  r.text = wide.data();
  r.length = static_cast<std::int32_t>(wide.size());
  if (Call(jk::OP_NODE_FROM_JSON, &r) != 1) return Owned();
  return Owned(r.handle);
}

std::vector<double> Reals(NodeHandle h, std::size_t count) {
  std::vector<double> out(count);
  jk::NodeRecord r = Record(jk::NT_REAL_ARRAY, 8, static_cast<std::int32_t>(count), out.data());
  r.handle = h;
  r.capacity = static_cast<std::int32_t>(8 * count);
  EXPECT_EQ(Call(jk::OP_NODE_READ, &r), 1);
  return out;
}

TEST_F(JsonNumbers, EveryGeneratedTextReadsToTheBitStrtodGives) {
  constexpr int kBatches = 400, kPerBatch = 5000;
  NumberTexts texts(2027);
  std::size_t refused = 0, plain = 0;
  for (int b = 0; b < kBatches; ++b) {
    std::vector<std::string> batch;
    std::vector<double> expected;
    std::string json = R"({"#jk":"R8[]","value":[)";
    while (batch.size() < kPerBatch) {
      std::string t = texts.Next();
      const std::optional<double> want = Expected(t);
      if (!want) {
        // Past the largest real: refused, with its place, whatever its length.
        if (refused++ % 50 == 0) {
          EXPECT_FALSE(Read("[" + t + "]")) << t;
          const LastError e = GetLastError();
          EXPECT_EQ(e.code, 34) << t;
          EXPECT_EQ(e.text, "jksd7: JSON: a number beyond the range of reals at line 1, column 2") << t;
        }
        continue;
      }
      if (!batch.empty()) json += ',';
      json += t;
      // The typed form takes reals only in a real's text: an integer's gets a fraction, which
      // leaves its value as it is.
      if (t.find_first_of(".eE") == std::string::npos) json += ".0";
      batch.push_back(std::move(t));
      expected.push_back(*want);
    }
    json += "]}";
    Owned node = Read(json);
    ASSERT_TRUE(node) << GetLastError().text;
    const std::vector<double> got = Reals(node.get(), batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      ASSERT_EQ(Bits(got[i]), Bits(expected[i])) << batch[i] << " read as " << got[i];
    }
    // The same texts as plain values, now and then: each a real, or an integer of its own value.
    for (std::size_t i = 0; i < batch.size(); i += 97, ++plain) {
      Owned value = Read(batch[i]);
      ASSERT_TRUE(value) << batch[i] << ": " << GetLastError().text;
      const jk::NodeRecord info = Info(value.get());
      if (info.type == jk::NT_REAL) {
        EXPECT_EQ(Bits(Reals(value.get(), 1)[0]), Bits(expected[i])) << batch[i];
      } else {
        EXPECT_TRUE(info.type == jk::NT_INT || info.type == jk::NT_UINT) << batch[i];
        EXPECT_EQ(batch[i].find_first_of(".eE"), std::string::npos) << batch[i];
      }
    }
  }
  EXPECT_GT(refused, 1000u) << "texts past the largest real among those generated";
  EXPECT_GT(plain, 10000u);
}

// Significant digits of a number's text: the mantissa's digits without the zeros around them.
std::size_t SignificantDigits(const std::string& text) {
  std::string digits;
  for (char c : text.substr(0, text.find('e'))) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  return digits.find_last_not_of('0') - first + 1;
}

TEST_F(JsonNumbers, EveryRandomRealIsWrittenShortestAndReadsBackToItsBits) {
  constexpr int kBatches = 100, kPerBatch = 10000;
  Xorshift rng = Xorshift::Seeded(11);
  for (int b = 0; b < kBatches; ++b) {
    std::vector<double> reals;
    while (reals.size() < kPerBatch) {
      const std::uint64_t w = static_cast<std::uint64_t>(rng.Next()) << 42 ^
                              static_cast<std::uint64_t>(rng.Next()) << 21 ^ rng.Next();
      double d;
      std::memcpy(&d, &w, 8);
      if (std::isfinite(d)) reals.push_back(d);
    }
    Owned node = Create(jk::NT_REAL_ARRAY, 8, kPerBatch, reals.data());
    jk::JsonRecord r{};
    r.handle = node.get();
    ASSERT_EQ(Call(jk::OP_NODE_TO_JSON, &r), 1);
    const std::u16string wide(r.text, static_cast<std::size_t>(r.length));
    const std::string json(wide.begin(), wide.end());
    const std::size_t open = json.find("\"value\":["), close = json.rfind(']');
    ASSERT_NE(open, std::string::npos) << json.substr(0, 100);
    std::size_t at = open + 9;
    for (std::size_t i = 0; i < reals.size(); ++i) {
      std::size_t end = json.find(',', at);
      if (end == std::string::npos || end > close) end = close;
      const std::string text = json.substr(at, end - at);
      at = end + 1;
      ASSERT_NE(text.find_first_of(".e"), std::string::npos)
          << text << ": a real has a fraction or an exponent";
      ASSERT_EQ(Bits(std::strtod(text.c_str(), nullptr)), Bits(reals[i])) << text;
      // One significant digit fewer, correctly rounded, does not read back.
      const std::size_t n = SignificantDigits(text);
      if (n > 1) {
        char shorter[40];
        std::snprintf(shorter, sizeof shorter, "%.*e", static_cast<int>(n - 2), reals[i]);
        ASSERT_NE(Bits(std::strtod(shorter, nullptr)), Bits(reals[i]))
            << text << " has a shorter form, " << shorter;
      }
    }
    EXPECT_EQ(at, close + 1);
  }
}

}  // namespace
}  // namespace jksd7test
