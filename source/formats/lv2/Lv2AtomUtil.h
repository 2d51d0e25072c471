#pragma once

// Debian's lv2/atom/util.h declares with parentheses GCC warns about; the rest of our code keeps
// the warning.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#endif
#include <lv2/atom/util.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
