// The command tail of ZANTYPE.COM: none (blanks only) starts the editor, /?
// (or /H, /HELP in any case) shows the help, anything else the syntax line.
// The last two end before any disk or the unit driver is asked.
#pragma once

#include <stdint.h>

enum class tail_request : uint8_t { editor, help, wrong };

// What the command tail asks for, as DOS stores it in the program segment
// prefix at 0x80: its length, then the text after the program name, then
// CR. "/?", "/H" and "/HELP" may have blanks around them.
tail_request read_command_tail(const uint8_t *tail);

// What the program shows for /?, in lines ended by CR LF: 7-bit German,
// like the editor's own texts. The first line is the syntax line, shown
// alone for a wrong tail.
#define ZANTYPE_SYNTAX_LINE "Aufruf: ZANTYPE [/?]\r\n"
constexpr char help_syntax_line[] = ZANTYPE_SYNTAX_LINE;
constexpr char help_text[] = ZANTYPE_SYNTAX_LINE
    "ZANTYPE " ZANTYPE_VERSION " - Aendern des Partition-Typs\r\n"
    "Listet die Partitionen der Festplatten 0x80 und 0x81 und aendert die\r\n"
    "Rolle einer Partition: D ZAN (aktiv, nur 1-4), W W/R, R R/O.\r\n"
    "Tasten: Nr. der Partition (ab 16 Partitionen mit RETURN), dann D, W, R.\r\n"
    "RETURN ohne Eingabe --> zurueck zu ZAN, bei jeder Frage.\r\n"
    "W/R und R/O werden sofort geschrieben, eine neue ZAN-Partition beim\r\n"
    "Verlassen; danach startet der Rechner neu.\r\n"
    "ERRORLEVEL: 0 Ende, 1 Eingabe zu Ende, 2 falscher Aufruf, 3 Schreibfehler,\r\n"
    "255 Festplatte 0x80 unlesbar oder unbekannt.\r\n";
// The help after its syntax line.
constexpr const char *help_rest = help_text + sizeof help_syntax_line - 1;
