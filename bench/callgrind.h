/* CALLGRIND_TOGGLE_COLLECT from valgrind's header where it is installed, else nothing: the
 * benchmarks then run uncounted. For the C yardstick and the C++ benchmarks alike. */
#pragma once
#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#endif
#ifndef CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_TOGGLE_COLLECT /* counted only where valgrind's header is installed */
#endif
