// abonix-gen [--city] N out.xml|out.cds [seed]
// Writes a fictional directory of N subscribers; the form follows the name
// (".xml" in any letter case: XML, otherwise binary). --city draws from a
// city's tens of thousands of surnames and thousands of streets instead of
// a town's few hundred.

#include "DirectoryGenerator.h"

#include "engine/DataFile.h"
#include "engine/DataSetError.h"
#include "engine/FileOps.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

int main(int argc, char **argv)
{
    auto place = abonixgen::DirectoryGenerator::Place::Town;
    if (argc > 1 && std::string_view(argv[1]) == "--city") {
        place = abonixgen::DirectoryGenerator::Place::City;
        --argc;
        ++argv;
    }
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: abonix-gen [--city] N out.xml|out.cds [seed]\n";
        return 2;
    }
    char *end = nullptr;
    const unsigned long long count = std::strtoull(argv[1], &end, 10);
    if (*end != '\0') {
        std::cerr << "abonix-gen: not a number: " << argv[1] << "\n";
        return 2;
    }
    const unsigned long long seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
    try {
        const auto packet = abonixgen::DirectoryGenerator::directory(count, seed, place);
        engine::DataFile::save(argv[2], packet, engine::FileOps::system());
    } catch (const engine::DataSetError &e) {
        std::cerr << "abonix-gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
