// Partition type bytes the editor knows.
#pragma once

#include <stdint.h>

constexpr uint8_t type_zan_small = 0x01; // ZAN partition, 12-bit table
constexpr uint8_t type_zan = 0x04;       // ZAN partition, 16-bit table
constexpr uint8_t type_extended = 0x05;  // extended ZAN partition
constexpr uint8_t type_read_only = 0x50;
constexpr uint8_t type_write_read = 0x51;
constexpr uint8_t type_special_first = 0x96; // 0x96..0xFF: special partitions

constexpr uint8_t boot_active = 0x80;
constexpr uint8_t boot_inactive = 0x00;

inline bool is_zan_type(uint8_t t) { return t == type_zan_small || t == type_zan; }
inline bool is_unit_type(uint8_t t) { return t == type_read_only || t == type_write_read; }

// What a partition is to the editor, by its type byte.
enum class partition_role : uint8_t { none, zan, extended_zan, read_only, write_read, special };

inline partition_role role_of_type(uint8_t t) {
  if (is_zan_type(t))
    return partition_role::zan;
  if (t == type_extended)
    return partition_role::extended_zan;
  if (t == type_read_only)
    return partition_role::read_only;
  if (t == type_write_read)
    return partition_role::write_read;
  if (t >= type_special_first)
    return partition_role::special;
  return partition_role::none;
}

// Read-only and write/read partitions are the unit driver's drives: each one
// moves the running unit letter on by one.
inline bool advances_unit_letter(partition_role r) {
  return r == partition_role::read_only || r == partition_role::write_read;
}
