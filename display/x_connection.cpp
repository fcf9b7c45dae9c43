#include "display/x_connection.h"

#include <X11/Xlib.h>

namespace {

// Called when the connection breaks; set once the window is open.
void (*lost_handler)() = nullptr;

// Xlib's handler for a broken connection; Xlib ends the program if it returns.
int on_io_error(Display*) {
  if (lost_handler != nullptr) lost_handler();
  return 0;
}

}  // namespace

void sdl_watch_x_connection(void (*on_lost)()) {
  lost_handler = on_lost;
  XSetIOErrorHandler(on_io_error);
}

