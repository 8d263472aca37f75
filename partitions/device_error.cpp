/*
 * Shows a fixed text for a device error code and, if the carry flag was set, builds a second line
 * from the system's extended error in the shared line_buffer, replacing what the buffer held.
 */
#include "partitions/device_error.h"

#include "platform/services.h"
#include "terminal/line_buffer.h"
#include "terminal/number_format.h"
#include "terminal/screen.h"

const char *const device_error_texts[device_error_count] = {
    "Schreibgeschuetzter Datentraeger",
    "Unbekannte Geraetetreibereinheit",
    "Geraet ist nicht bereit",
    "Unbekannter Befehl",
    "Datenfehler",
    "Fehlerhafte Strukturlaenge",
    "Suchfehler",
    "Unbekannter Datentraegertyp",
    "Sektor nicht gefunden",
    "Papierende",
    "Schreibfehler",
    "Lesefehler",
    "Allgemeiner Fehler",
};

namespace {
constexpr uint16_t general_failure = 12;
}

const char *device_error_text(uint16_t code) {
  // Code 12 is the last entry; 13 and above, up to 0xFFFF, land on it too, which keeps the index
  // inside the table.
  return device_error_texts[code < device_error_count ? code : general_failure];
}

void format_extended_error(const extended_error &e) {
  text_builder line(line_buffer, line_buffer_size);
  line.put_text("ZAN error = ");
  // The cast makes codes from 0x8000 up print as negative numbers: 0xFFFF shows as -1.
  line.put_signed(static_cast<int16_t>(e.code));
  line.put_text(", class = ");
  line.put_signed(static_cast<int8_t>(e.error_class));
  line.put_text(", action = ");
  line.put_signed(static_cast<int8_t>(e.action));
  line.put_text(", locus = ");
  line.put_signed(static_cast<int8_t>(e.locus));
}

int16_t show_device_error(uint16_t code, bool carry) {
  put_text(2, 0, device_error_text(code), attr_message);
  if (!carry)
    return 0;
  format_extended_error(get_extended_error());
  put_text(4, 0, line_buffer, attr_message);
  return 1;
}
