// The extended error of the last failed call, as get_extended_error gives it.
#pragma once

#include "platform/services.h"

void set_extended_error(const extended_error &error);
