#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// A failure of the data set or of its data file. what() is the full text the
// user sees, already carrying the data set's name where the failure is raised
// in its name ("Table1: Cannot perform this operation on a closed dataset").
class DataSetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace engine
