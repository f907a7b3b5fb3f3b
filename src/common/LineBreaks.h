// The line breaks (CR and LF) of a text, found in order sixteen bytes at a time: readers of files
// of many megabytes split them into lines without looking at each byte in turn.
//
//   LineBreaks breaks(text);
//   for (qsizetype pos = 0; pos < text.size();) {
//     const qsizetype at = breaks.next(pos);   // a CR or LF at or after pos, or text.size()
//     ...
//   }
#pragma once

#include <QByteArrayView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kivo {

class LineBreaks {
public:
  explicit LineBreaks(QByteArrayView text) : m_data(text.data()), m_size(text.size()) {}

  // The index of the first CR or LF at or after `from`, or the text's size. Calls are cheapest
  // with `from` rising, as when a text is read line by line.
  qsizetype next(qsizetype from) {
    if (from >= m_size)
      return m_size;
#if defined(__SSE2__)
    // The block of sixteen bytes holding `from`, its breaks as bits; a block runs past the end of
    // the text only in the tail, which is looked at byte by byte.
    qsizetype block = from & ~qsizetype(15);
    if (block != m_block || m_block < 0) {
      if (block + 16 > m_size)
        return tail(from);
      m_block = block;
      m_mask = maskAt(block);
    }
    unsigned mask = m_mask & (~0u << unsigned(from - block));
    while (mask == 0) {
      block += 16;
      if (block + 16 > m_size) {
        m_block = -1;
        return tail(block);
      }
      m_block = block;
      m_mask = maskAt(block);
      mask = m_mask;
    }
    return block + __builtin_ctz(mask);
#else
    return tail(from);
#endif
  }

private:
  qsizetype tail(qsizetype from) const {
    for (qsizetype i = from; i < m_size; ++i)
      if (m_data[i] == '\n' || m_data[i] == '\r')
        return i;
    return m_size;
  }

#if defined(__SSE2__)
  unsigned maskAt(qsizetype block) const {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_data + block));
    const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    return unsigned(_mm_movemask_epi8(breaks));
  }
#endif

  const char *m_data;
  qsizetype m_size;
  qsizetype m_block = -1;  // the block whose breaks `m_mask` holds; -1: none
  unsigned m_mask = 0;
};

}  // namespace kivo
