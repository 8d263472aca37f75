// Prompted input: a prompt text, then the answer read key by key with an
// echo of its own. ask_number reads digits up to RETURN; ask_key takes the
// first accepted key as the whole answer. Each answer, except one cut short
// by Ctrl-C, ends by clearing the caller's message row, so that a message
// left there for the previous answer stays until the next one.
#pragma once

#include <stdint.h>

// The key that ends a typed answer (CR); alone it is the empty answer.
constexpr uint8_t key_return = 13;

// Largest typed number delivered; anything above comes out as this value,
// which is above every partition count (never -1, 0 or negative).
constexpr int largest_typed_number = 32767;

// -1 for the empty answer, 0 for Ctrl-C, else the typed number.
int ask_number(int row, int column, const char *prompt, unsigned flags, int message_row);
// 0 for RETURN alone and for Ctrl-C, else the key's 7-bit code.
int ask_key(int row, int column, const char *prompt, unsigned flags, int message_row);
