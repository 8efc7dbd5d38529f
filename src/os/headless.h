#pragma once
// Running without a display: the report and export commands draw nothing on screen.

// Asks Qt for its offscreen platform unless the user named one (QT_QPA_PLATFORM). Unix only:
// Windows always has its own platform, and its fonts only there.
void preferOffscreenGraphics();
