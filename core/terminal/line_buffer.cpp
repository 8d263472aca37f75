/*
 * Defines the shared text buffer, zero-filled at start as static storage.
 */
#include "core/terminal/line_buffer.h"

char line_buffer[line_buffer_size];
