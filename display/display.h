// What the rest of kraum uses of the display. The window programs draw the
// core in an SDL window and host the debugger's text panels there; the
// headless program ignores drawing, writes text to standard output and reads
// lines from standard input. The settings below exist in every variant and can
// be changed while no display is open.
#pragma once

#include <cstdint>

#include "core/records.h"

// Detail of drawing during a battle (0..4): 0 draws nothing, higher levels draw
// more kinds of core events. The battle loop tests it before every drawing call.
extern int DisplayLevel;
// How often the battle loop polls events and updates the screen (0..8).
extern int SpeedLevel;
// Cell geometry of the core view (0..9).
extern int ZoomLevel;
// Cycles between two looks at the event queue during a battle.
extern int EventInterval;
// Cycles per pixel of the cycle bar; a huge value when nothing is drawn.
extern int64_t CyclesPerPixel;
// Palette index of each warrior, and of its dying processes; 0 is not drawn.
extern int WarriorColour[MAX_WARRIORS];
extern int WarriorDeathColour[MAX_WARRIORS];
// 0, or the 1-based number of the warrior whose colour the next text output
// uses; the debugger sets it for a line and resets it after the line.
extern int OutputWarrior;
// Open text panels (1 after start-up) and the number of the current one.
extern int NTextPanels;
extern int CurrentPanel;

// Applies a coreview mode number (-v, the debugger's display command) to the
// speed, zoom and detail settings.
void set_coreview_mode(int mode);
// Each clamps its setting into range; speed and detail recompute EventInterval;
// zoom lays the window out again when it changed while the display is open.
void sdl_set_zoom(int level);
void sdl_set_speed(int level);
void sdl_set_detail(int level);

// Hands the display the battle it shows, before it opens: the display reads
// the battle's settings, contenders and state through this view alone, and
// never writes them. What it knew of a battle before (colours, text panels,
// the cycle bar's scale) starts afresh; the levels above stay, and the event
// interval is fitted to the battle's cycles.
void sdl_attach_battle(const BattleView& battle);
// Forgets the battle shown, once it has ended and the display is closed.
void sdl_detach_battle();
void sdl_open_display();
// Sets what runs when a display failure (such as losing the connection to the
// X server) ends the program after the window opened: the driver prints the
// results so far. The program then ends with status 1. Nothing by default.
void sdl_set_failure_report(void (*report)());
// Closes the display; with wait_for_key set it first shows "Press any key .."
// and waits for one. Runs at most once.
void sdl_close_display(int wait_for_key);
// Lays the window out again at its size and redraws everything.
void sdl_reset_display();

// Takes at most one event from the queue and handles it as a battle key; at
// display level 0 it looks at the queue at most every 20 ms.
void sdl_poll_event();
// Pushes the core view and the cycle bar to the screen where they changed; at
// display level 0 at most every 40 ms.
void sdl_update_screen();
// Redraws the whole core view and the cycle bar (at the start of a round).
void sdl_redraw_core();
// Clears the core view and pushes it.
void sdl_redraw();
// Pushes panels to the screen: -1 the whole window, 0 the core view, any other
// value every text panel.
void sdl_update(int which);
// Redraws the status bar and pushes it.
void sdl_redraw_status();
// Tells how far the battle has come; the battle loop calls it between rounds
// while nobody debugs, with rounds_done 0 at the battle's start. The console
// shows a line on standard error once a battle has run for a second, when that
// is a terminal, and erases it before any other output; the window shows its
// own bars and ignores it.
void sdl_show_progress(int64_t rounds_done, int64_t rounds);

// What the window sees of the debugger, handed over by the debugger: whether
// it runs commands (the status bar says so) and its address "." (the line
// input puts the mouse pointer on that cell, and a click on a cell moves it
// there). Until then the window shows no debugger and moves no ".".
void sdl_attach_debugger(int32_t* dot, const bool* active);

// Marks core cell address with aspect bits in palette colour.
void sdl_draw_cell(int32_t address, int aspects, int colour);
// Sets the pixel of warrior's process line that stands for process count
// processes, in colour (0 erases).
void sdl_process_pixel(int warrior, int32_t processes, int colour);
// Erases the pixel of the cycle line that stands for cycles_left.
void sdl_cycle_pixel(int64_t cycles_left);

// Writes text into the current text panel, in the colour of OutputWarrior when
// it is set. Nothing is pushed to the screen.
void sdl_write_text(const char* text);
// Rows of text in the current panel (the debugger's page length).
int sdl_text_rows();
// Empties the current text panel.
void sdl_clear_panel();
// n >= 1 makes panel n current, opening a new panel when it does not exist;
// n = 0 closes the current panel.
void sdl_select_panel(int n);
// Shows prompt and reads one line (without its newline) into buffer of size
// bytes; special keys and mouse buttons in the window give macro-call lines.
// Returns false at the end of input (the headless program's standard input).
bool sdl_read_line(char* buffer, int size, const char* prompt);
