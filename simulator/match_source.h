// Assembling a source held in memory for a match, with its diagnostics
// collected instead of printed: what bindings hand their callers.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"

// Assembles text as assemble_program assembles a file (same settings, same
// lock) into program. Each diagnostic, error or warning, is appended to
// diagnostics as kraum-headless prints it (without the file's summary).
// Returns 0 (warnings allowed) or 3 after errors, too many diagnostics or a
// text that cannot be handed to the assembler (a message then says why).
int assemble_source(const std::string& text, const BattleSettings& settings, Program* program,
                    std::vector<std::string>* diagnostics);
