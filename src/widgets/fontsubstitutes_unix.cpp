/*
 * Does nothing on this platform: no fonts are substituted.
 */
#include "fontsubstitutes.h"

void substituteMissingFonts() {}
