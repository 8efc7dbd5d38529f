#pragma once
// Fonts the designed forms and the report name but the system may lack.

// Where Arial is missing (wine, a bare Windows), a font of the same measures stands in for it,
// so that the report and the promotion panel keep their text. Linux resolves it through
// fontconfig already, so there it does nothing.
void substituteMissingFonts();
