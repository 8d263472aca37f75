// The one general text buffer: a typed answer, one listing row or the
// extended-error line, never two at a time. Each user writes it afresh.
#pragma once

#include <stdint.h>

constexpr unsigned line_buffer_size = 50; // 49 characters and the terminating zero
extern char line_buffer[line_buffer_size];
