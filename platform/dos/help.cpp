#include "platform/dos/help.h"

namespace {

bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }

} // namespace

tail_request read_command_tail(const uint8_t *tail) {
  // The text is at most 126 characters: the prefix keeps 128 bytes for it,
  // its length and the CR.
  const uint8_t length = tail[0] < 127 ? tail[0] : 126;
  const uint8_t *text = tail + 1;
  uint8_t i = 0;
  while (i < length && is_blank(text[i]))
    ++i;
  if (i == length)
    return tail_request::editor;
  if (i + 2 > length || text[i] != '/' || text[i + 1] != '?')
    return tail_request::wrong;
  for (i = static_cast<uint8_t>(i + 2); i < length; ++i) {
    if (!is_blank(text[i]))
      return tail_request::wrong;
  }
  return tail_request::help;
}

const char help_text[] =
    "Aufruf: ZANTYPE [/?]\r\n"
    "ZANTYPE " ZANTYPE_VERSION " - Aendern des Partition-Typs\r\n"
    "Listet die Partitionen der Festplatten 0x80 und 0x81 und aendert die\r\n"
    "Rolle einer Partition: D ZAN (aktiv, nur 1-4), W W/R, R R/O.\r\n"
    "Tasten: Nr. der Partition (ab 16 Partitionen mit RETURN), dann D, W, R.\r\n"
    "RETURN ohne Eingabe --> zurueck zu ZAN, bei jeder Frage.\r\n"
    "W/R und R/O werden sofort geschrieben, eine neue ZAN-Partition beim\r\n"
    "Verlassen; danach startet der Rechner neu.\r\n"
    "ERRORLEVEL: 0 Ende, 1 Eingabe zu Ende, 2 falscher Aufruf, 3 Schreibfehler,\r\n"
    "255 Festplatte 0x80 unlesbar oder unbekannt.\r\n";
