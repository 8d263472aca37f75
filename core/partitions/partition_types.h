// The partition types the editor knows, in one table: which type bytes, the
// name a listing row shows, how the row is drawn, where its drive letter
// comes from, and whether the dialogue may change a partition of the type.
#pragma once

#include <stdint.h>

constexpr uint8_t type_zan_small = 0x01; // ZAN partition, 12-bit table
constexpr uint8_t type_zan = 0x04;       // ZAN partition, 16-bit table
constexpr uint8_t type_extended = 0x05;  // extended ZAN partition
constexpr uint8_t type_read_only = 0x50;
constexpr uint8_t type_write_read = 0x51;

constexpr uint8_t boot_active = 0x80;
constexpr uint8_t boot_inactive = 0x00;

// "Active" has two meanings, both deliberate.
// Exactly 0x80, the mark the dialogue itself gives the ZAN partition: only
// by it does the type change withhold the D choice and ask for a successor.
inline bool is_zan_active(uint8_t boot_indicator) { return boot_indicator == boot_active; }
// Any nonzero value, as a PC's boot code takes it: the listing marks such an
// entry "A", and a move demotes it as the previous ZAN partition.
inline bool is_marked_active(uint8_t boot_indicator) { return boot_indicator != boot_inactive; }

// What a partition is to the editor; none for a type byte of no known kind.
enum class partition_role : uint8_t { none, zan, extended_zan, read_only, write_read, special };

// What a listing row shows besides the partition number.
enum class row_form : uint8_t { full, extended, number_only };

struct partition_type {
  uint8_t first, last; // the type bytes of this kind
  partition_role role;
  char type_name[6]; // 5 characters, in the table itself rather than behind a pointer
  row_form form;
  // The drive letter of the row: a fixed one, or 0 for the running unit
  // letter of the listing, which a served partition then advances by one.
  char letter;
  bool served;     // a unit of the unit driver: read-only or write/read
  bool changeable; // the dialogue may change its role
};

// The kind of a type byte; null for a byte of no known kind, whose row shows
// only its number.
const partition_type *type_info(uint8_t type);

inline partition_role role_of_type(uint8_t type) {
  const partition_type *info = type_info(type);
  return info != nullptr ? info->role : partition_role::none;
}
inline bool is_zan_type(uint8_t type) { return role_of_type(type) == partition_role::zan; }
inline bool is_unit_type(uint8_t type) {
  const partition_type *info = type_info(type);
  return info != nullptr && info->served;
}
