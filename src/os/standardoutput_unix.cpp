/*
 * Does nothing, as Unix standard output passes bytes through unchanged.
 */
#include "standardoutput.h"

void useBinaryStandardOutput() {}
