/*
 * Checks CP1251 conversion both ways: every assigned byte maps back from its character, sample
 * letters and signs land where expected, characters outside the page give -1, and UTF-8 output
 * replaces the unassigned byte.
 */
#include "engine/Text.h"

#include <gtest/gtest.h>

namespace {

using namespace engine::text;

TEST(Cp1251, EveryAssignedByteComesBackFromItsCharacter)
{
    for (int b = 0; b < 256; ++b) {
        const char16_t ch = cp1251ToUnicode(static_cast<unsigned char>(b));
        // 0x98 yields 0, which would map back to byte 0 rather than 0x98, so it is checked
        // separately and skipped.
        if (b == 0x98) {
            EXPECT_EQ(ch, 0) << "0x98 is unassigned";
            continue;
        }
        EXPECT_EQ(unicodeToCp1251(ch), b) << "byte " << b;
    }
}

TEST(Cp1251, LettersAndSignsOfTheCodePage)
{
    EXPECT_EQ(cp1251ToUnicode(0xC0), u'А');
    EXPECT_EQ(cp1251ToUnicode(0xFF), u'я');
    EXPECT_EQ(cp1251ToUnicode(0xA8), u'Ё');
    EXPECT_EQ(cp1251ToUnicode(0xB9), u'№');
    EXPECT_EQ(unicodeToCp1251(U'€'), 0x88);
    EXPECT_EQ(unicodeToCp1251(U'😀'), -1);
    EXPECT_EQ(unicodeToCp1251(U'\u00E9'), -1); // é is not in the code page
}

TEST(Cp1251, UnassignedByteBecomesTheReplacementCharacterInUtf8)
{
    std::string out;
    appendCp1251AsUtf8("\xC0\x98", out);
    // 0xC0 gives the two-byte UTF-8 of А, and 0x98 gives the three bytes of U+FFFD rather than
    // being dropped.
    EXPECT_EQ(out, "\xD0\x90\xEF\xBF\xBD");
}

} // namespace
