// Ending the DOS program.
#pragma once

#include <stdint.h>

// Terminate with a return code (INT 21h AH=4Ch); the batch file's ERRORLEVEL.
extern "C" [[noreturn]] void end_program(uint8_t status);
