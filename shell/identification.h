#pragma once
// The program's identification: "@(#)" followed by the banner, so that a what(1)-style search
// of the binary finds it.

extern const char identification[];

// The banner: the identification from its fifth character on.
inline const char* banner() { return identification + 4; }
