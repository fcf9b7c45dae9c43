// Instructions back into text: the program listing the driver prints after
// each warrior, and the one-line views of core, process queues, warrior queue
// and P-space that cdb lists, edits and searches, all built on the line of
// assembler/render.h. Pure formatting: nothing here changes the core, a
// warrior or the settings.
#pragma once

#include <cstdint>

#include "debugger/state.h"
#include "assembler/render.h"
#include "core/records.h"

// Prints the listing block of one assembled program on standard output: the
// ORG (or, under -8, END) line around one line per instruction, in the plain
// or the assemble-only (-A) form. The -A form assembles again to the same code:
// it has no labels, gives the start as a number and writes a trace mark as a
// ;break line before the marked instruction.
void print_program_listing(const Program& program, const BattleSettings& rules);

// One line of a cdb view, written into buffer (at least LINE_BUFFER_SIZE
// characters), newline included; returns buffer. The four share one signature
// (ViewLine) so that cdb can keep the current view's operation in its state.
// They read the attached battle's core and queues (cdb_state.battle); address
// and index are already reduced into the view.

// "%05d   %s\n": core cell address and its instruction.
char* core_line(int32_t address, char* buffer);
// "%-4d->%05d   %s\n": process index of the viewed warrior (warrior 0 while
// none is viewed), the core address it runs next and the instruction there.
char* process_queue_line(int32_t index, char* buffer);
// "#%-2d:  %05d   %s\n": warrior index (0-based), the address it executes next
// (pc for the current warrior, else its queue head) and the instruction there.
char* warrior_queue_line(int32_t index, char* buffer);
// "[%4d]=%-5d\n": P-space cell index of the viewed warrior (warrior 0 while
// none is viewed) and its value; cell 0 is the warrior's last_result.
char* pspace_line(int32_t index, char* buffer);

// Where warrior of the attached battle runs next: pc while it executes, else
// the head of its queue (0 before queues exist).
int32_t next_address(const ProcessQueue& warrior);

// Core address of process index of warrior (index taken modulo its processes).
// For the warrior executing now, process 0 is pc and process k the entry k - 1
// places after its head; for any other warrior process k is the entry k places
// after its head. Steps wrap from the end of process_buffer to its start.
int32_t process_address(const ProcessQueue& warrior, int32_t index);
