// What the rest of kraum uses of the display. The window build implements it
// with SDL; the headless build ignores drawing, writes text to standard output
// and reads lines from standard input.
#pragma once

#include <cstdint>

#include "driver/records.h"

// Detail of drawing during a battle: 0 draws nothing, higher levels draw more
// kinds of core events. The battle loop tests it before every drawing call.
extern int DisplayLevel;
// Cycles between two looks at the event queue during a battle.
extern int EventInterval;
// Cycles per pixel of the cycle bar; a huge value when nothing is drawn.
extern int64_t CyclesPerPixel;
// Palette index of each warrior, and of its dying processes; 0 is not drawn.
extern int WarriorColour[MAX_WARRIORS];
extern int WarriorDeathColour[MAX_WARRIORS];

// Applies the -v coreview mode number to the display settings.
void set_coreview_mode(int mode);

void sdl_open_display();
// Closes the window; with wait_for_key set it first shows "Press any key .."
// and waits for one.
void sdl_close_display(int wait_for_key);

// Takes at most one event from the queue and handles it as a battle key.
void sdl_poll_event();
// Pushes the core view and the cycle bar to the screen.
void sdl_update_screen();
// Redraws the whole core view and the cycle bar (at the start of a round).
void sdl_redraw_core();

// Marks core cell address with aspect bits in palette colour.
void sdl_draw_cell(int32_t address, int aspects, int colour);
// Sets the pixel of warrior's process line that stands for process count
// processes, in colour (0 erases).
void sdl_process_pixel(int warrior, int32_t processes, int colour);
// Erases the pixel of the cycle line that stands for cycles_left.
void sdl_cycle_pixel(int64_t cycles_left);

// Text for the debugger's current panel.
void sdl_write_text(const char* text);
// Reads one command line (without its newline) into buffer of size bytes.
// Returns false at the end of input.
bool sdl_read_line(char* buffer, int size);
