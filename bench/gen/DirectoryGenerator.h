#pragma once

// A realistic, fictional telephone directory: Russian surnames (men's and
// women's forms, common ones more often), initials such as "И.П.", streets,
// house and flat numbers, seven-digit numbers and an occasional note, all in
// upper case as the search fields type them. The same seed gives the same
// directory everywhere.
//
// Two sizes of place: a town (a couple of hundred surnames and sixty
// streets, the sample directory's) and a city, whose surnames are built from
// stems and endings (some twenty-six thousand of them) and whose thousands of
// streets are drawn with a Zipf-like skew, as a large directory has them.

#include "engine/DataPacket.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace abonixgen {

class DirectoryGenerator {
public:
    using Record = std::array<std::string, 7>;
    enum class Place { Town, City };

    explicit DirectoryGenerator(std::uint64_t seed = 1, Place place = Place::Town);

    Record next();

    // The seven directory fields with their widths.
    static engine::DataPacket emptyDirectory();
    // A directory of `count` generated records.
    static engine::DataPacket directory(std::size_t count, std::uint64_t seed = 1, Place place = Place::Town);

    // The city's surnames (men's forms) and streets, most frequent first.
    static const std::vector<std::string> &citySurnames();
    static const std::vector<std::string> &cityStreets();

private:
    std::uint64_t random();
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(random() % n); }
    // An index below n, small ones more often (roughly Zipf).
    std::size_t skewed(std::size_t n);
    double uniform() { return static_cast<double>(random() >> 11) / static_cast<double>(1ULL << 53); }
    Record townRecord();
    Record cityRecord();
    void fillAddressAndNumber(Record &r);

    std::uint64_t state_;
    Place place_;
};

} // namespace abonixgen
