// Instructions back into text: listings and the debugger's lines.
#pragma once

#include <cstdint>

#include "driver/records.h"

constexpr int RENDER_BUFFER_SIZE = 64;

// Renders one instruction as fixed-width Redcode into buffer (at least
// RENDER_BUFFER_SIZE characters) and returns buffer. Unless listing is set, a
// cell equal to the default core cell renders as the empty text.
char* render_instruction(const Instruction& instruction, char* buffer, bool listing);

// Prints the listing block of one assembled warrior on standard output.
void print_program_listing(const Instruction* code, int32_t length, int32_t start);
