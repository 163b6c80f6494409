// A small tree built through a control, for the reference and token tests:
//
//   root: list (id nodeId), items   [0] int 10 (id 0)   [1] int 11 (id 0)
//         children                  child id 5: empty, with one child id 7 holding int 70
//                                   child id 6: int 60
//
// Paths: "X=0" and "X=1" are the two items, "5" the first child, "5/7" its child, "6" the second.
#pragma once

#include "tests/model/model_control.h"

namespace jk::test {

void BuildTree(TestControl& control);

}  // namespace jk::test
