// What the program says on standard error: one line a message, each opened
// by the program's name, and the words it gives for a system error.
#pragma once

// "zantype: ", the text printf makes of `format` and what follows it, and a
// newline, on standard error. A file name in it goes through shown_path
// (text_escape.h).
void tell(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The words a message gives for a system error (an errno value): the same
// whatever C library the program is built against. The errors files, disks
// and terminals give have the wording of the manual and of the GNU tools
// here; any other is the C library's strerror.
const char *error_words(int err);

// Flushes standard output at the end of a listing, a report or the help.
// When that or any write before it failed, standard error says so, as
// "zantype: standard output: No space left on device", and the result is
// false: the reader did not get the whole text.
bool standard_output_written();
