#pragma once
// Inside the control layer: calls on the active pipeline (the 8-bit one when it exists, else
// the wide one).

#include "libperiluxprocam/PLHlperBase.h"

namespace zel {

template <typename Fn>
auto PLHlperBase::with_pipeline(Fn&& fn, HRESULT none) -> HRESULT {
  if (pipe8) return fn(*pipe8);
  if (pipe16) return fn(*pipe16);
  return none;
}

}  // namespace zel
