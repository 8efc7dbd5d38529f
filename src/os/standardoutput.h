#pragma once
// The commands' standard output carries their files (CSV, JSON, PDF) byte for byte: where the
// platform's C library would turn each LF into CR LF on its way out (Windows), it is told not
// to, so that a CSV's CR LF stays one line end.
void useBinaryStandardOutput();
