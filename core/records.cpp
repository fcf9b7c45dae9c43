/*
 * Allocates and frees cell storage, and turns a source's debug request into battle state.
 */
#include "core/records.h"

#include <cstdlib>
#include <new>


CoreCells CoreCells::allocate(int32_t size) {
  CoreCells cells;
  if (size <= 0) return cells;
  // Exactly 65536 cells still fit narrow: the largest address, 65535, fills 16 bits.
  if (size <= NARROW_CORE_LIMIT) {
    cells.narrow = new (std::nothrow) NarrowCell[static_cast<size_t>(size)];
  } else {
    cells.wide = new (std::nothrow) Instruction[static_cast<size_t>(size)];
  }
  return cells;
}

void CoreCells::release() {
  delete[] wide;
  delete[] narrow;
  wide = nullptr;
  narrow = nullptr;
}

int32_t* allocate_pspace_area(int32_t size) {
  if (size <= 0) return nullptr;
  return static_cast<int32_t*>(std::calloc(static_cast<size_t>(size), sizeof(int32_t)));
}

void apply_debug_request(BattleState& battle, const DebugRequest& request) {
  if (request.trace) battle.debug_state = DEBUG_TRACE;
  // Without a ;debug directive the flag keeps what an earlier request set.
  if (request.directive) battle.copy_debug_flags = !request.static_marks;
}
