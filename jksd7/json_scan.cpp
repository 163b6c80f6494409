#include "jksd7/json_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jksd7 {

const char16_t* StringStop(const char16_t* q, const char16_t* end) {
#if defined(__SSE2__)
  // Eight units at a time: a unit is below U+0020 when taking 0x1F from it, saturated, leaves 0.
  const __m128i quote = _mm_set1_epi16(u'"'), backslash = _mm_set1_epi16(u'\\');
  const __m128i control = _mm_set1_epi16(0x1F), zero = _mm_setzero_si128();
  while (end - q >= 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, backslash)),
                     _mm_cmpeq_epi16(_mm_subs_epu16(units, control), zero));
    if (const int hits = _mm_movemask_epi8(stops)) return q + __builtin_ctz(static_cast<unsigned>(hits)) / 2;
    q += 8;
  }
#endif
  while (q != end && *q != u'"' && *q != u'\\' && *q >= u' ') ++q;
  return q;
}

}  // namespace jksd7
