/*
 * Runs tables of byte strings through SanitizeName, which drops unwanted characters, trims and
 * caps a name, and EscapeControls, which spells such characters out as visible escapes. Both are
 * expected to read the input as UTF-8 and to deal with invalid bytes, while accents and emoji pass
 * unchanged.
 */
#include <gtest/gtest.h>

#include "engine/core/StringUtil.h"

TEST(SanitizeName, KeepsWhatIsSafeToShowAndDropsTheRest) {
  struct FCase {
    const char* Why;
    std::string In;
    std::string Out;
  };
  // Some literals below are split because a hex escape swallows any hex digits after it, such as
  // the e of ex. The last cases fix the order of work: leading spaces go before the 32-byte cap
  // counts, a two-byte character that would end at byte 33 is left out whole, and trailing spaces
  // are trimmed after the cut.
  const std::string Cap(32, 'x');
  const FCase Cases[] = {
      {"plain", "Rex", "Rex"},
      {"inner spaces kept", "Big Rex", "Big Rex"},
      {"accents and emoji", "Zo\xC3\xA9 \xF0\x9F\xA6\x96", "Zo\xC3\xA9 \xF0\x9F\xA6\x96"},
      {"surrounding spaces", "  Rex \xC2\xA0\xE3\x80\x80", "Rex"},
      {"escape sequence", "\x1B[2J\x1B]0;pwned\x07Rex", "[2J]0;pwnedRex"},
      {"newline forging a line", "Rex\nplayer \"Fake\" wears body_1", "Rexplayer \"Fake\" wears body_1"},
      {"NUL and DEL", std::string("R\0e\x7Fx", 5), "Rex"},
      {"C1 control", "Re\xC2\x9Bx", "Rex"},
      {"bidirectional override", "\xE2\x80\xAEReX", "ReX"},
      {"bidirectional isolate", "\xE2\x81\xA6Rex\xE2\x81\xA9", "Rex"},
      {"marks", "R\xE2\x80\x8F" "ex\xD8\x9C", "Rex"},
      {"zero width", "R\xE2\x80\x8B" "e\xE2\x80\x8Dx\xEF\xBB\xBF", "Rex"},
      {"line separator", "Re\xE2\x80\xA8x", "Rex"},
      {"tag characters", "Rex\xF3\xA0\x80\x81", "Rex"},
      {"stray continuation byte", "Re\x80x", "Rex"},
      {"truncated sequence", "Rex\xE2\x82", "Rex"},
      {"overlong slash", "Re\xC0\xAFx", "Rex"},
      {"surrogate", "Re\xED\xA0\x80x", "Rex"},
      {"past U+10FFFF", "Re\xF4\x90\x80\x80x", "Rex"},
      {"only invisible", "\xE2\x80\x8B\x1B \t", "Default"},
      {"empty", "", "Default"},
      {"cap exactly", Cap, Cap},
      {"cap counts after the leading spaces", "   " + Cap + "y", Cap},
      {"cut on a character boundary", std::string(31, 'a') + "\xC3\xA9", std::string(31, 'a')},
      {"a cut that leaves a trailing space", std::string(31, 'a') + " b", std::string(31, 'a')},
  };
  for (const FCase& C : Cases) EXPECT_EQ(qb::SanitizeName(C.In, 32, "Default"), C.Out) << C.Why;
}

TEST(EscapeControls, LeavesTextAloneAndSpellsOutWhatWouldDrawOnATerminal) {
  struct FCase {
    std::string In;
    std::string Out;
  };
  // The width depends on the character: two digits for an ASCII control, four for U+202E, eight
  // for U+E0001. Invalid bytes are escaped one by one.
  const FCase Cases[] = {
      {"player \"Rex\" wears body_1", "player \"Rex\" wears body_1"},
      {"Zo\xC3\xA9 \xF0\x9F\xA6\x96", "Zo\xC3\xA9 \xF0\x9F\xA6\x96"},
      {"\x1B[2Jhi\r\nplayer", "\\x1b[2Jhi\\x0d\\x0aplayer"},
      {std::string("a\0b\x7F", 4), "a\\x00b\\x7f"},
      {"\xE2\x80\xAE" "evil", "\\u202eevil"},
      {"tag\xF3\xA0\x80\x81", "tag\\U000e0001"},
      {"bad\xFF\xC0\xAF", "bad\\xff\\xc0\\xaf"},
  };
  for (const FCase& C : Cases) EXPECT_EQ(qb::EscapeControls(C.In), C.Out) << C.Out;
}
