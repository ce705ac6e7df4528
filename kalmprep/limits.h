// The viewer's limits on one dictionary line, as kalmprep reports them.
#pragma once
#include "dict/lookup.h"

// The viewer keeps at most this many bytes of a line.
const int LINE_KEPT_MAX = LINE_BUFFER_SIZE - 1;
// A headword of this many bytes or more before the separator is cut and
// loses its definition: the split stops once 79 bytes, the separator
// counted, are taken.
const int HEADWORD_CUT = HEADWORD_SIZE - 2;
// Bytes of a written line that decide its comparison key: the headword
// never takes more than HEADWORD_SIZE - 1 of them, and a code is paired
// from the line's first byte, so two more cover its last code.
const int KEY_SOURCE_BYTES = HEADWORD_SIZE + 2;
