// The window's connection to its X server, where SDL draws through one: what
// happens when that connection breaks. Nothing outside display/ includes this.
#pragma once

// Makes a broken connection to the X server call on_lost, which must end the
// program without returning and without shutting SDL down (that would wait on
// the dead connection). Without this, Xlib ends the program itself with
// exit(1), and SDL's shutdown at exit then waits forever. Harmless when the
// window system is not X.
void sdl_watch_x_connection(void (*on_lost)());

