#pragma once

// The option set of the data grid: one bit per option, the numbers of a set
// being the sum of its members' bits.

#include <QFlags>

namespace platform::grid {

enum Option : unsigned {
    dgEditing = 1u << 0,
    dgAlwaysShowEditor = 1u << 1,
    dgTitles = 1u << 2,
    dgIndicator = 1u << 3,
    dgColumnResize = 1u << 4,
    dgColLines = 1u << 5,
    dgRowLines = 1u << 6,
    dgTabs = 1u << 7,
    dgRowSelect = 1u << 8,
    dgAlwaysShowSelection = 1u << 9,
    dgConfirmDelete = 1u << 10,
    dgCancelOnExit = 1u << 11,
    dgMultiSelect = 1u << 12,
};

Q_DECLARE_FLAGS(Options, Option)
Q_DECLARE_OPERATORS_FOR_FLAGS(Options)

inline constexpr Options ViewModeOptions = dgTitles | dgIndicator | dgColumnResize | dgColLines
    | dgRowLines | dgTabs | dgRowSelect | dgAlwaysShowSelection | dgConfirmDelete;
inline constexpr Options EditModeOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize
    | dgColLines | dgRowLines | dgTabs | dgAlwaysShowSelection | dgConfirmDelete;

static_assert(ViewModeOptions.toInt() == 2044);
static_assert(EditModeOptions.toInt() == 1789);

} // namespace platform::grid
