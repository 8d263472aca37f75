// The command tail of ZANTYPE.COM: none (blanks only) starts the editor, /?
// shows the help, anything else the syntax line. The last two end before
// any disk or the unit driver is asked.
#pragma once

#include <stdint.h>

enum class tail_request : uint8_t { editor, help, wrong };

// What the command tail asks for, as DOS stores it in the program segment
// prefix at 0x80: its length, then the text after the program name, then
// CR. "/?" may have blanks around it.
tail_request read_command_tail(const uint8_t *tail);

// What the program shows for /?, in lines ended by CR LF: 7-bit German,
// like the editor's own texts. The first line is the syntax line, shown
// alone for a wrong tail.
extern const char help_text[];

// The exit status after a wrong tail.
constexpr uint8_t exit_wrong_tail = 2;
