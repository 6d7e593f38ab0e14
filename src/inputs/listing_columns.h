// Where the parts of a listing line stand, counted from 0: the body's code and data lines,
// its full-line comments, the symbol lines and the frame's ABS, NAM and FIN lines all
// keep to these columns.
#pragma once

#include <cstddef>

// The address (six octal digits), two blanks, then up to four object bytes of three
// digits and a blank each.
constexpr size_t BYTE_DIGITS = 3;
constexpr size_t COLUMN_FIRST_BYTE = 8;
constexpr size_t BYTE_COLUMN_WIDTH = 4;
constexpr size_t BYTES_SHOWN = 4;
// The ':' that marks a code or data line (and a symbol line), then the label column.
constexpr size_t COLUMN_COLON = 23;
constexpr size_t COLUMN_LABEL = 24;
// The instruction or data item (and the frame's ABS, NAM and FIN).
constexpr size_t COLUMN_TEXT = 33;
// The '!' of an end-of-line comment, unless the line is longer already.
constexpr size_t COLUMN_BANG = 55;
// A data item stops growing once the line is this long.
constexpr size_t LINE_FULL = 253;
// A symbol line's name is padded to this width.
constexpr size_t SYMBOL_NAME_WIDTH = 8;
