// The bytes the editor is to send, composed from its screen layout: cursor
// positions, attribute sequences, texts and the listing rows.
#pragma once

#include "boot_sector_image.h"

#include <stdint.h>

#include <string>
#include <vector>

namespace expected {

// The partitions of both disks in listing order.
std::vector<images::partition> partitions(const std::vector<images::boot_sector> &disks);

class screen {
public:
  const std::string &bytes() const { return bytes_; }

  // Console primitives.
  void control(const std::string &params);
  void goto_rc(int row, int column); // 0-based
  void put_text(int row, int column, const std::string &text, int flags = 0);
  void clear_line(int row);
  void raw(const std::string &s) { bytes_ += s; }

  // The editor's screens.
  void start_up();
  void header(int part_count);
  void listing(const std::vector<images::partition> &parts, char first_unit_letter);
  void selection_prompt(int part_count);
  void new_type_prompt(int part_count, bool offer_zan);
  void previous_type_prompt(int part_count);
  void new_zan_prompt(int part_count);
  // A key that ends a single-key answer: its echo, then the message row
  // cleared.
  void key_answer(char key);
  // RETURN without an answer: only the message row is cleared.
  void return_answer();
  void message(const std::string &text);
  // The device-error text on row 2 and the extended-error line on row 4.
  void device_error(const std::string &text, int code, int error_class, int action, int locus);

private:
  std::string bytes_;
};

int prompt_row(int part_count);

} // namespace expected
