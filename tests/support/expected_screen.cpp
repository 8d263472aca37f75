/*
 * Builds, byte for byte, the console output that a dialogue should produce, so that a test can
 * compare it with what was really sent. A test calls the members in the order in which the screens
 * should appear; each one appends to the same string and nothing is taken back. The larger screens
 * are made of goto_rc, put_text and clear_line, and the prompts get their place from prompt_row,
 * which depends on the number of partitions.
 */
#include "expected_screen.h"

#include <stdio.h>

namespace expected {

std::vector<images::partition> partitions(const std::vector<images::boot_sector> &disks) {
  std::vector<images::partition> parts;
  for (const images::boot_sector &disk : disks) {
    for (int k = 1; k <= disk.entries(); ++k)
      parts.push_back(disk.get(k));
  }
  return parts;
}

void screen::control(const std::string &params) { bytes_ += "\x1b[" + params; }

void screen::goto_rc(int row, int column) {
  // Rows and columns count from 0 here but from 1 in the sequence: (4, 0) is sent as "5;1f".
  control(std::to_string(row + 1) + ";" + std::to_string(column + 1) + "f");
}

void screen::put_text(int row, int column, const std::string &text, int flags) {
  goto_rc(row, column);
  // The empty first parameter counts as 0, so earlier attributes are reset before the new ones are
  // set. 12 is blink (4) plus reverse (8); flags other than 1 and 12 send no attribute sequence.
  if (flags == 1)
    control(";1m");
  else if (flags == 12)
    control(";5;7m");
  bytes_ += text;
  control("0m");
}

void screen::clear_line(int row) {
  // The cursor is left behind the 80 blanks, so whatever follows has to position itself.
  goto_rc(row, 0);
  bytes_ += std::string(80, ' ');
}

void screen::start_up() {
  control("2J");
  put_text(0, 0, "Aendern des Partition-Typs", 1);
}

void screen::header(int part_count) {
  const std::string header = "Partition  Status  Typ  Geraet  kByte";
  if (part_count <= 16) {
    put_text(2, 15, header);
  } else {
    put_text(2, 0, header);
    put_text(2, 40, header);
  }
}

namespace {

std::string formatted(const char *format, unsigned value) {
  char text[32];
  snprintf(text, sizeof text, format, value);
  return text;
}

} // namespace

void screen::listing(const std::vector<images::partition> &parts, char first_unit_letter) {
  const int count = static_cast<int>(parts.size());
  char letter = first_unit_letter;
  for (int n = 1; n <= count; ++n) {
    const images::partition &p = parts[n - 1];
    const std::string number = formatted("%2u", static_cast<unsigned>(n));
    // Sectors of 512 bytes are halved to give kByte; an odd count is rounded down.
    const std::string size = formatted("%5u", p.sectors / 2);
    const std::string start = number + "        " + (p.boot_indicator ? "A" : " ") + "    ";
    std::string row;
    auto full = [&](const char *name, char drive) {
      row = start + name + "   " + drive + ":    " + size;
    };
    if (p.type == 1 || p.type == 4) {
      full(" ZAN ", 'C');
    } else if (p.type == 5) {
      row = start + "E.ZAN" + "  D:...  " + size;
    } else if (p.type == 0x50 || p.type == 0x51) {
      // Only these two types use up a drive letter: with 'D' first, two of them in a row show D
      // and E.
      full(p.type == 0x50 ? " R-O " : " W/R ", letter);
      ++letter;
    } else if (p.type >= 0x96) {
      // Shows the current letter without advancing it, so a later R-O or W/R row shows the same
      // one.
      full("S.PAR", letter);
    } else {
      row = number;
    }
    int screen_row = n + 2, column = 18;
    // Above 16 partitions the list splits into two halves that both start on row 3: number 16 goes
    // to row 18, column 3, and number 17 to row 3, column 43.
    if (count > 16) {
      column = n <= 16 ? 3 : 43;
      screen_row = n <= 16 ? n + 2 : n - 14;
    }
    put_text(screen_row, column, row);
  }
}

// 4 partitions give row 9 and 8 give 13. From 16 on the row is fixed at 20, because 16 + 5 would
// put the third prompt row on 23, the message row.
int prompt_row(int part_count) { return part_count >= 16 ? 20 : part_count + 5; }

void screen::selection_prompt(int part_count) {
  const int r = prompt_row(part_count);
  clear_line(r);
  clear_line(r + 1);
  if (part_count < 16)
    clear_line(r + 2);
  // This text ends at column 32 and the next starts at 34; the blank between them comes from the
  // cleared line.
  put_text(r, 0, "Nr. der zu aendernden Partition (");
  put_text(r, 34, "RETURN --> zurueck zu ZAN): ");
  goto_rc(r, 63);
}

void screen::new_type_prompt(int part_count, bool offer_zan) {
  const int row = prompt_row(part_count) + 1;
  clear_line(row);
  put_text(row, 0, "Neuer Partition-Typ (");
  if (offer_zan) {
    put_text(row, 22, "D ZAN, ");
    put_text(row, 29, "W W/R, R R/O, ");
    put_text(row, 43, "RETURN --> zurueck zu ZAN): ");
    goto_rc(row, 72);
  } else {
    // Without the seven characters of "D ZAN, " everything after it moves left by seven, the
    // cursor from 72 to 65.
    put_text(row, 22, "W W/R, R R/O, ");
    put_text(row, 36, "RETURN --> zurueck zu ZAN): ");
    goto_rc(row, 65);
  }
}

void screen::previous_type_prompt(int part_count) {
  const int row = prompt_row(part_count) + 2;
  clear_line(row);
  put_text(row, 0, "Type fuer bisherige ZAN-Partition (");
  put_text(row, 36, "RETURN --> zurueck zu ZAN): ");
  goto_rc(row, 65);
}

void screen::new_zan_prompt(int part_count) {
  const int row = prompt_row(part_count) + 2;
  clear_line(row);
  put_text(row, 0, "Nr. der neuen ZAN-Partition: ");
  goto_rc(row, 30);
}

void screen::key_answer(char key) {
  // The echo drops the high bit: key 0xB4 is echoed as '4' (0x34).
  bytes_ += static_cast<char>(key & 0x7F);
  clear_line(23);
}

void screen::return_answer() { clear_line(23); }

void screen::message(const std::string &text) { put_text(23, 0, text, 12); }

void screen::device_error(const std::string &text, int code, int error_class, int action,
                          int locus) {
  put_text(2, 0, text, 12);
  put_text(4, 0,
           "ZAN error = " + std::to_string(code) + ", class = " + std::to_string(error_class) +
               ", action = " + std::to_string(action) + ", locus = " + std::to_string(locus),
           12);
}

} // namespace expected
