/*
 * Inserts and removes single bits by moving every bit above the affected position one place,
 * carrying one bit across each word boundary. The word array grows or shrinks by one word when the
 * bit count crosses a multiple of 64.
 */
#include "engine/Bitmap.h"

namespace engine {

void Bitmap::insertAt(std::size_t i, bool value)
{
    ++size_;
    if (words_.size() * 64 < size_)
        words_.push_back(0);
    const std::size_t w0 = i >> 6;
    for (std::size_t w = words_.size() - 1; w > w0; --w)
        words_[w] = (words_[w] << 1) | (words_[w - 1] >> 63);
    const unsigned b = i & 63;
    const std::uint64_t lowMask = b ? (std::uint64_t{1} << b) - 1 : 0;
    const std::uint64_t word = words_[w0];
    words_[w0] = (word & lowMask) | ((word & ~lowMask) << 1) | (std::uint64_t{value} << b);
}

void Bitmap::eraseAt(std::size_t i)
{
    const std::size_t w0 = i >> 6;
    const unsigned b = i & 63;
    const std::uint64_t lowMask = b ? (std::uint64_t{1} << b) - 1 : 0;
    // When b is 63, shifting by b+1 would be a shift by 64, which is undefined, so nothing above
    // is kept.
    const std::uint64_t high = b == 63 ? 0 : (words_[w0] >> (b + 1)) << b;
    words_[w0] = (words_[w0] & lowMask) | high;
    for (std::size_t w = w0 + 1; w < words_.size(); ++w) {
        words_[w - 1] |= words_[w] << 63;
        words_[w] >>= 1;
    }
    --size_;
    if (words_.size() * 64 >= size_ + 64)
        words_.pop_back();
}

} // namespace engine
