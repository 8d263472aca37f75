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
