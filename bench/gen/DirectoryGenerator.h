#pragma once

// A realistic, fictional telephone directory: Russian surnames (men's and
// women's forms, common ones more often), initials such as "И.П.", streets,
// house and flat numbers, seven-digit numbers and an occasional note, all in
// upper case as the search fields type them. The same seed gives the same
// directory everywhere.

#include "engine/DataPacket.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace abonixgen {

class DirectoryGenerator {
public:
    using Record = std::array<std::string, 7>;

    explicit DirectoryGenerator(std::uint64_t seed = 1) : state_(seed) {}

    Record next();

    // The seven directory fields with their widths.
    static engine::DataPacket emptyDirectory();
    // A directory of `count` generated records.
    static engine::DataPacket directory(std::size_t count, std::uint64_t seed = 1);

private:
    std::uint64_t random();
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(random() % n); }
    // An index below n, small ones more often (roughly Zipf).
    std::size_t skewed(std::size_t n);

    std::uint64_t state_;
};

} // namespace abonixgen
