#pragma once

// A fixed set of bits, one per record position.

#include "engine/LargeAllocator.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class Bitmap {
public:
    Bitmap() = default;
    explicit Bitmap(std::size_t size) : words_((size + 63) / 64, 0), size_(size) {}

    std::size_t size() const noexcept { return size_; }
    bool test(std::size_t i) const noexcept { return (words_[i >> 6] >> (i & 63)) & 1U; }
    void set(std::size_t i) noexcept { words_[i >> 6] |= std::uint64_t{1} << (i & 63); }
    void clear(std::size_t i) noexcept { words_[i >> 6] &= ~(std::uint64_t{1} << (i & 63)); }
    // Grows or shrinks to `size` bits, keeping those below both sizes (new ones clear).
    void resize(std::size_t size)
    {
        words_.resize((size + 63) / 64, 0);
        if (size < size_ && (size & 63) != 0)
            words_.back() &= (std::uint64_t{1} << (size & 63)) - 1;
        size_ = size;
    }
    const std::uint64_t *words() const noexcept { return words_.data(); }
    std::uint64_t *words() noexcept { return words_.data(); }
    std::size_t wordCount() const noexcept { return words_.size(); }
    void reset(std::size_t size) { words_.assign((size + 63) / 64, 0); size_ = size; }
    void clear() noexcept { words_.clear(); words_.shrink_to_fit(); size_ = 0; }
    // Room for `size` bits. A large set gets whole huge pages: its first
    // use then costs a fault per 2 MiB instead of one per 4 KiB.
    void reserve(std::size_t size)
    {
        constexpr std::size_t hugeWords = largememory::kHugePage / sizeof(std::uint64_t);
        std::size_t words = (size + 63) / 64;
        if (words >= hugeWords / 2)
            words = (words + hugeWords - 1) / hugeWords * hugeWords;
        words_.reserve(words);
    }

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
    // Calls f(position) for every set bit in [from, to), in ascending order.
    template <typename F>
    void forEachIn(std::size_t from, std::size_t to, F &&f) const
    {
        if (from >= to)
            return;
        std::size_t w = from >> 6;
        const std::size_t last = (to - 1) >> 6;
        std::uint64_t bits = words_[w] & (~std::uint64_t{0} << (from & 63));
        for (;;) {
            if (w == last && (to & 63) != 0)
                bits &= (std::uint64_t{1} << (to & 63)) - 1;
            for (; bits; bits &= bits - 1)
                f(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
            if (w == last)
                return;
            bits = words_[++w];
        }
    }
    // A bit is inserted at `i` (set or clear); the bits from i on move up one.
    void insertAt(std::size_t i, bool value);
    // The bit at `i` is removed; the bits after it move down one.
    void eraseAt(std::size_t i);

private:
    LargeVector<std::uint64_t> words_;
    std::size_t size_ = 0;
};

} // namespace engine
