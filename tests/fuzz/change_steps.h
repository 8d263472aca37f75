// Checks each step of a session, from one key request to the next: what the
// images in memory may become in one answer, and what it writes.
#pragma once

#include <stdint.h>

namespace fuzz {

class change_steps {
public:
  // At every key request once the listing stands.
  void at_key();
  // When the session is over (after start-up succeeded).
  void at_end(bool wrote_on_leaving);

private:
  void check_step(bool at_end, bool restarted);
  void snapshot();

  bool started_ = false;
  uint8_t images_[1024] = {};
  uint8_t zan_type_ = 0;
  unsigned calls_ = 0;
  unsigned switches_ = 0;
  uint8_t key_ = 0; // the answer this step takes, 7 bits
};

} // namespace fuzz
