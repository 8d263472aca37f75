/*
 * Keeps one extended error for all callers, zeros until first set.
 */
#include "platform/posix/machine/extended_error_state.h"

namespace {
extended_error last_error{0, 0, 0, 0};
}

void set_extended_error(const extended_error &error) { last_error = error; }

extended_error get_extended_error() { return last_error; }
