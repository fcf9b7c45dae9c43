/*
 * Checks the assembler's tokenizer and its two keyword lookups. scan_all calls next_token
 * repeatedly with the same position variable, which the tokenizer moves forward, and collects
 * class and text until TOKEN_END. The table and long-text tests look at those lists, while the
 * position test calls next_token directly. The lookup tests compare returned indexes, including
 * the one that stands for an unknown word.
 */
#include "assembler/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/records.h"

namespace {

using Token = std::pair<TokenClass, std::string>;

// Every token of text up to and including TOKEN_END.
std::vector<Token> scan_all(const std::string& text) {
  std::vector<Token> tokens;
  // No token can be longer than the text, so its length plus one for the NUL is enough room for
  // next_token to write into.
  std::string buffer(text.size() + 1, '\0');
  size_t position = 0;
  for (;;) {
    TokenClass token_class = next_token(text.c_str(), &position, buffer.data());
    tokens.emplace_back(token_class, buffer.c_str());
    // A text of n characters yields at most n tokens and TOKEN_END, so more than n + 1 entries
    // mean the position no longer advances; stopping then lets the comparison fail instead of
    // looping forever.
    if (token_class == TOKEN_END || tokens.size() > text.size() + 1) break;
  }
  return tokens;
}

}  // namespace

TEST(NextToken, SplitsTextIntoClassifiedTokens) {
  struct Case {
    const char* text;
    std::vector<Token> tokens;
  };
  // In &&& the longer operator wins and one & is left as TOKEN_CONCAT, but <= stays two tokens,
  // the < being a mode. The last literal is split so that the hex escape does not take in the a.
  const Case cases[] = {
      {"_a1b", {{TOKEN_IDENTIFIER, "_a1b"}, {TOKEN_END, ""}}},
      {"1abc", {{TOKEN_NUMBER, "1"}, {TOKEN_IDENTIFIER, "abc"}, {TOKEN_END, ""}}},
      {"&&&", {{TOKEN_OPERATOR, "&&"}, {TOKEN_CONCAT, "&"}, {TOKEN_END, ""}}},
      {"|| |", {{TOKEN_OPERATOR, "||"}, {TOKEN_OTHER, "|"}, {TOKEN_END, ""}}},
      {"<=", {{TOKEN_MODE, "<"}, {TOKEN_OPERATOR, "="}, {TOKEN_END, ""}}},
      {"!=", {{TOKEN_OPERATOR, "!"}, {TOKEN_OPERATOR, "="}, {TOKEN_END, ""}}},
      {" \t\r\n\v\f", {{TOKEN_END, ""}}},
      {"", {{TOKEN_END, ""}}},
      {"mov.ab #-12, }x ;c",
       {{TOKEN_IDENTIFIER, "mov"}, {TOKEN_DOT, "."}, {TOKEN_IDENTIFIER, "ab"},
        {TOKEN_MODE, "#"}, {TOKEN_OPERATOR, "-"}, {TOKEN_NUMBER, "12"}, {TOKEN_COMMA, ","},
        {TOKEN_MODE, "}"}, {TOKEN_IDENTIFIER, "x"}, {TOKEN_COMMENT, ";"},
        {TOKEN_IDENTIFIER, "c"}, {TOKEN_END, ""}}},
      {"()/+-%!=", {{TOKEN_OPERATOR, "("}, {TOKEN_OPERATOR, ")"}, {TOKEN_OPERATOR, "/"},
                    {TOKEN_OPERATOR, "+"}, {TOKEN_OPERATOR, "-"}, {TOKEN_OPERATOR, "%"},
                    {TOKEN_OPERATOR, "!"}, {TOKEN_OPERATOR, "="}, {TOKEN_END, ""}}},
      {"#$@<>*{}", {{TOKEN_MODE, "#"}, {TOKEN_MODE, "$"}, {TOKEN_MODE, "@"}, {TOKEN_MODE, "<"},
                    {TOKEN_MODE, ">"}, {TOKEN_MODE, "*"}, {TOKEN_MODE, "{"}, {TOKEN_MODE, "}"},
                    {TOKEN_END, ""}}},
      {"?\x01" "a", {{TOKEN_OTHER, "?"}, {TOKEN_OTHER, "\x01"}, {TOKEN_IDENTIFIER, "a"},
                     {TOKEN_END, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.tokens, scan_all(c.text));
  }
}

TEST(NextToken, LeavesPositionAfterTokenOrOnTheNul) {
  char token[16];
  size_t position = 0;
  EXPECT_EQ(TOKEN_COMMENT, next_token("  ;x", &position, token));
  EXPECT_STREQ(";", token);
  EXPECT_EQ(3u, position);

  position = 1;  // scanning starts at the given position
  EXPECT_EQ(TOKEN_NUMBER, next_token("x 42  ", &position, token));
  EXPECT_EQ(4u, position);
  EXPECT_EQ(TOKEN_END, next_token("x 42  ", &position, token));
  EXPECT_STREQ("", token);
  // The trailing blanks at 4 and 5 are skipped and position rests on the NUL at 6, not past it.
  EXPECT_EQ(6u, position);
}

TEST(NextToken, HandlesTokensBeyondTwoHundredFiftyFiveCharacters) {
  std::string text = std::string(300, ' ') + std::string(400, 'q') + " 7";
  std::vector<Token> tokens = scan_all(text);
  ASSERT_EQ(3u, tokens.size());
  EXPECT_EQ(Token(TOKEN_IDENTIFIER, std::string(400, 'q')), tokens[0]);
  EXPECT_EQ(Token(TOKEN_NUMBER, "7"), tokens[1]);
  EXPECT_EQ(TOKEN_END, tokens[2].first);
}

TEST(KeywordIndex, FindsExactEntryOrTheEmptyEnd) {
  EXPECT_EQ(OP_MOV, keyword_index("MOV", OPCODE_NAMES.data()));
  EXPECT_EQ(OP_PIN, keyword_index("PIN", OPCODE_NAMES.data()));
  // An unknown word gives the index of the empty entry that ends the table, which is also where an
  // empty word matches.
  EXPECT_EQ(22, keyword_index("XYZ", OPCODE_NAMES.data()));
  EXPECT_EQ(22, keyword_index("mov", OPCODE_NAMES.data()));  // callers upper-case first
  EXPECT_EQ(22, keyword_index("", OPCODE_NAMES.data()));
  EXPECT_EQ(MODIFIER_BA, keyword_index("BA", MODIFIER_NAMES.data()));
  EXPECT_EQ(7, keyword_index("ABX", MODIFIER_NAMES.data()));
}

TEST(OpcodeIndex, AgreesWithTheNameTable) {
  for (int opcode = 0; opcode < OP_COUNT; ++opcode) {
    SCOPED_TRACE(OPCODE_NAMES[opcode]);
    EXPECT_EQ(opcode, opcode_index(OPCODE_NAMES[opcode]));
  }
  // Near misses: a word cut short, extended or doubled, and a byte that is negative where char is
  // signed.
  for (const char* word : {"XYZ", "mov", "", "MO", "MOVE", "MOVMOV", "M\x80V"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(OP_COUNT, opcode_index(word));
  }
}
