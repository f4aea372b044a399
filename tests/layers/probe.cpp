// Compiled with the include path of one layer, this includes one header of
// another layer: the build of a layer below that header's layer must fail.
#include TSK_PROBE_HEADER
