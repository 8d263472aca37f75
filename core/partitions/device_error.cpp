#include "core/partitions/device_error.h"

#include "platform/services.h"
#include "core/terminal/line_buffer.h"
#include "core/terminal/number_format.h"
#include "core/terminal/screen.h"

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

int16_t show_device_error(uint16_t code, bool carry) {
  // A code beyond the table is shown as the general failure.
  put_text(2, 0, device_error_texts[code < device_error_count ? code : general_failure],
           attr_message);
  if (!carry)
    return 0;
  extended_error e = get_extended_error();
  // Longer numbers than the line has room for are cut off at the end of
  // line_buffer.
  text_builder line(line_buffer, line_buffer_size);
  line.put_text("ZAN error = ");
  line.put_signed(static_cast<int16_t>(e.code));
  line.put_text(", class = ");
  line.put_signed(static_cast<int8_t>(e.error_class));
  line.put_text(", action = ");
  line.put_signed(static_cast<int8_t>(e.action));
  line.put_text(", locus = ");
  line.put_signed(static_cast<int8_t>(e.locus));
  put_text(4, 0, line_buffer, attr_message);
  return 1;
}
