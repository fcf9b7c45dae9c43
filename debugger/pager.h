// The pager of long listings (help, list, the macro listing). Start a listing
// with cdb_pager_start, then call cdb_pager_line before printing each line;
// it asks " RET for more, q to quit, a for all " through the chain reader when
// a page is full (and may_ask is set). It returns false when the user quit
// (after printing "\n"): print nothing more.
#pragma once

void cdb_pager_start();
bool cdb_pager_line(bool may_ask);
