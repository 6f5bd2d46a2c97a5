#pragma once

#include <string>
#include <utility>
#include <vector>

namespace engine {

// One field description of the data file. Text fields have type "string";
// a field of any other type is carried through loading and saving unchanged.
struct FieldDef {
    std::string name;
    std::string type = "string";
    int width = 0;          // declared width in characters; 0 when none is declared
    bool required = false;  // a posted record must hold a value
    // Further attributes of the field's description, kept in their order and
    // written back as they were read.
    std::vector<std::pair<std::string, std::string>> extra;

    bool isText() const { return type == "string"; }
};

} // namespace engine
