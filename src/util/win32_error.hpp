// Windows error codes as messages show them (Windows only): the wording of the Linux build for the
// errors both have, so that messages and tests read the same; Windows' own text for the rest.
#pragma once
#include <string>

std::string describe_win32_error(unsigned long error);
