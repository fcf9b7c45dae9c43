// Instructions back into text: the fixed-width Redcode line that listings,
// the debugger's views, kraum-hill and the Python module show for a cell.
// Pure formatting.
#pragma once

#include "core/records.h"

constexpr int RENDER_BUFFER_SIZE = 64;

// Renders one instruction as fixed-width Redcode into buffer (at least
// RENDER_BUFFER_SIZE characters) and returns buffer. A cell equal to *blank
// renders as the empty text (the debugger's views pass the default core cell;
// listings nullptr). Numbers above rules.core_size / 2 show as negative;
// rules.icws88 hides the modifier; a trace mark shows "T".
char* render_instruction(const Instruction& instruction, char* buffer, const BattleSettings& rules,
                         const Instruction* blank);
