// The eight ways to lay a picture on its grid (the Exif orientations, and
// the flips and rotations that map one onto another) form a group: any two
// operations done one after the other are one operation of the eight, and
// each has an inverse. Transforms of the picture a viewer shows are built
// from these two facts rather than from cases.
#ifndef ORTHIK_DIHEDRAL_H
#define ORTHIK_DIHEDRAL_H

#include "orthik/lossless.h"

namespace orthik {

// The one operation that does first, then then.
Operation Compose(Operation first, Operation then);
// The operation that undoes op.
Operation Inverse(Operation op);
// The operation that turns stored pixels of an Exif Orientation into the
// picture a viewer shows: kNone for 1 and for anything outside 2..8.
Operation ShownBy(int orientation);

}  // namespace orthik

#endif  // ORTHIK_DIHEDRAL_H
