#pragma once

// A fixed set of bits, one per record position.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class Bitmap {
public:
    Bitmap() = default;
    explicit Bitmap(std::size_t size) : words_((size + 63) / 64), size_(size) {}

    std::size_t size() const noexcept { return size_; }
    bool test(std::size_t i) const noexcept { return (words_[i >> 6] >> (i & 63)) & 1U; }
    void set(std::size_t i) noexcept { words_[i >> 6] |= std::uint64_t{1} << (i & 63); }
    void reset(std::size_t size) { words_.assign((size + 63) / 64, 0); size_ = size; }
    void clear() noexcept { words_.clear(); words_.shrink_to_fit(); size_ = 0; }

    // Keeps only the bits also set in `other` (of the same size).
    void intersect(const Bitmap &other) noexcept
    {
        for (std::size_t w = 0; w < words_.size(); ++w)
            words_[w] &= other.words_[w];
    }
    std::size_t count() const noexcept
    {
        std::size_t n = 0;
        for (const auto w : words_)
            n += static_cast<std::size_t>(std::popcount(w));
        return n;
    }
    // Calls f(position) for every set bit, in ascending order.
    template <typename F>
    void forEach(F &&f) const
    {
        for (std::size_t w = 0; w < words_.size(); ++w) {
            for (std::uint64_t bits = words_[w]; bits; bits &= bits - 1)
                f(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        }
    }
    // A bit is inserted at `i` (set or clear); the bits from i on move up one.
    void insertAt(std::size_t i, bool value);
    // The bit at `i` is removed; the bits after it move down one.
    void eraseAt(std::size_t i);

private:
    std::vector<std::uint64_t> words_;
    std::size_t size_ = 0;
};

} // namespace engine
