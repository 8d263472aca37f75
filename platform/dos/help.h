// ZANTYPE /?: a short help instead of the editor.
#pragma once

#include <stdint.h>

// Whether the command tail (as DOS stores it in the program segment prefix
// at 0x80: its length, then the text after the program name, then CR) is
// "/?", blanks around it allowed. Any other tail is no request for help.
bool tail_asks_for_help(const uint8_t *tail);

// What the program shows for /?, in lines ended by CR LF: 7-bit German,
// like the editor's own texts.
extern const char help_text[];
