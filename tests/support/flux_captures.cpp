// Where the real captures lie.

#include "tests/support/flux_captures.h"

std::filesystem::path flux_captures_folder() { return QUILLET_FLUX_CAPTURES; }
