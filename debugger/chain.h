// The chain reader: the debugger's only source of input. Hands out command
// links from typed lines ("~" between links), loops ("!!" … "![e]") and macro
// texts spliced in by the macro command. Every prompt of the debugger reads
// through it, so a chain can answer the pager and the edit prompts too.
#pragma once

// The prompts whose answer at the end of input differs from one blank.
inline constexpr const char* CDB_PROMPT = "(cdb) ";
inline constexpr const char* PAGER_PROMPT = " RET for more, q to quit, a for all ";

// The command buffer and the last line hold at most this many characters.
constexpr int CHAIN_SIZE = 80000;
// Loops open at once, besides the line itself.
constexpr int MAX_LOOP_NESTING = 120;

// The text of the next link, NUL-terminated, valid until the next call. prompt
// is shown only when a new line has to be read. At the end of input (the
// headless program's standard input) the link is "continue" at CDB_PROMPT,
// "q" at PAGER_PROMPT, and one blank at any other prompt.
const char* next_link(const char* prompt);

// Requests that take effect at the next call of next_link: skip the next link
// ("if" with a zero expression); drop the rest of the chain ("reset", an
// interrupt request); splice a macro's text in place of the current link (the
// text is copied).
void chain_skip_next();
void chain_reset();
void chain_insert_macro(const char* text);

// Forgets the buffer, the last line, the loop stack and any request.
void chain_clear();
