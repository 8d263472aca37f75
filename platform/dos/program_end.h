// Ending the DOS program.
#pragma once

#include "core/editor/program.h"

// Terminate with a return code (INT 21h AH=4Ch); the batch file's ERRORLEVEL.
extern "C" [[noreturn]] void end_program(exit_status status);
