// The chain reader: the debugger's only source of input. Hands out command
// links from typed lines ("~" between links), loops ("!!" … "![e]") and macro
// texts spliced in by the macro command. Every prompt of the debugger reads
// through it, so a chain can answer the pager and the edit prompts too.
#pragma once

// The text of the next link, NUL-terminated, valid until the next call. prompt
// is shown only when a new line has to be read. At the end of input (the
// headless program's standard input) the link is "continue" at the command
// prompt "(cdb) ", and one blank at any other prompt.
const char* next_link(const char* prompt);

// Requests that take effect at the next call of next_link: skip the next link
// ("if" with a zero expression); drop the rest of the chain ("reset", an
// interrupt request); splice a macro's text in after the current link.
void chain_skip_next();
void chain_reset();
void chain_insert_macro(const char* text);

// Forgets the buffer, the last line and the loop stack.
void chain_clear();
