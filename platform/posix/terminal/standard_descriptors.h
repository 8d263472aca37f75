// Descriptors 0, 1 and 2 are the console and the channel for messages; an
// image or the log must never get one of them.
#pragma once

// Opens /dev/null on each of standard input, output and error that is
// closed, so that the next file opened cannot take its number. A closed
// standard input then reads as ended. Returns false when /dev/null cannot be
// opened.
bool open_standard_descriptors();
