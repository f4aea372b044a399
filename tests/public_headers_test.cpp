// The public headers stand beside anything a host includes: they define no
// macros of common names (TRUE, FALSE, BOOL) and compile in any order.
#include "tessark/extra.h"
#include "tessark/neskcomm.h"
#include "tessark/orthik.h"
#include "tessark/tessark.h"
#include "tessark/types.h"

#if defined(TRUE) || defined(FALSE) || defined(BOOL)
#error "a public header defines TRUE, FALSE or BOOL as a macro"
#endif

// A host's own TRUE and FALSE, of another type, meet the library's BOOL
// without a clash.
#define TRUE true
#define FALSE false

#include <gtest/gtest.h>

namespace {

TEST(PublicHeaders, LeaveTheHostsMacrosAlone) {
  BOOL b = TRUE;
  EXPECT_EQ(b, 1);
  b = FALSE;
  EXPECT_EQ(b, 0);
  EXPECT_GE(__cplusplus, 201703L);
}

}  // namespace
#undef TRUE
#undef FALSE
