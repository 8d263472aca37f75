// The unit driver stand-in: answers the probe at one drive letter, or at
// none.
#pragma once

// 0: no unit driver, every probe is refused. Otherwise 'A'..'Z'.
void set_unit_letter(char letter);
