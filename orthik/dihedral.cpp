#include "orthik/dihedral.h"

namespace orthik {
namespace {

// Each operation as the matrix it applies to a pixel's position about the
// picture's centre, x to the right and y down: (x, y) -> (a x + b y, c x + d y).
struct Matrix {
  int a, b, c, d;
};

Matrix MatrixOf(Operation op) {
  switch (op) {
    case Operation::kNone: return {1, 0, 0, 1};
    case Operation::kHFlip: return {-1, 0, 0, 1};
    case Operation::kVFlip: return {1, 0, 0, -1};
    case Operation::kRotate90: return {0, -1, 1, 0};  // the right edge goes to the bottom
    case Operation::kRotate180: return {-1, 0, 0, -1};
    case Operation::kRotate270: return {0, 1, -1, 0};
    case Operation::kTranspose: return {0, 1, 1, 0};
    case Operation::kTransverse: return {0, -1, -1, 0};
  }
  return {1, 0, 0, 1};
}

constexpr Operation kAll[] = {Operation::kNone,      Operation::kHFlip,     Operation::kVFlip,
                              Operation::kRotate90,  Operation::kRotate180, Operation::kRotate270,
                              Operation::kTranspose, Operation::kTransverse};

Operation OperationOf(const Matrix& m) {
  for (Operation op : kAll) {
    const Matrix o = MatrixOf(op);
    if (o.a == m.a && o.b == m.b && o.c == m.c && o.d == m.d) return op;
  }
  return Operation::kNone;  // unreachable: the eight matrices are closed under products
}

}  // namespace

Operation Compose(Operation first, Operation then) {
  const Matrix f = MatrixOf(first), t = MatrixOf(then);
  // then * first: first moves the pixel, then moves it on.
  return OperationOf({t.a * f.a + t.b * f.c, t.a * f.b + t.b * f.d, t.c * f.a + t.d * f.c, t.c * f.b + t.d * f.d});
}

Operation Inverse(Operation op) {
  for (Operation other : kAll)
    if (Compose(op, other) == Operation::kNone) return other;
  return Operation::kNone;
}

Operation ShownBy(int orientation) {
  switch (orientation) {
    case 2: return Operation::kHFlip;
    case 3: return Operation::kRotate180;
    case 4: return Operation::kVFlip;
    case 5: return Operation::kTranspose;
    case 6: return Operation::kRotate90;
    case 7: return Operation::kTransverse;
    case 8: return Operation::kRotate270;
    default: return Operation::kNone;
  }
}

}  // namespace orthik
