/*
 * Numbers delegate bindings from 1, because 0 marks an invalid handle.
 */
#include "engine/core/Delegate.h"

namespace qb::detail {
uint64 NextDelegateId() {
  static uint64 Next = 0;
  return ++Next;
}
}  // namespace qb::detail
