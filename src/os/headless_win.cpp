/*
 * Does nothing on Windows, which keeps its native Qt platform.
 */
#include "headless.h"

void preferOffscreenGraphics() {}
