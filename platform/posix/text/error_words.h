// The words a message gives for a system error (an errno value).
#pragma once

// The same words whatever C library the program is built against: the
// errors files, disks and terminals give have the wording of the manual
// and of the GNU tools here; any other is the C library's strerror.
const char *error_words(int err);
