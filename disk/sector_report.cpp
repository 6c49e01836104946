#include "disk/sector_report.h"

#include <cstdio>

#include "host/status_line.h"

void report_sector(const char* what, long number) {
    status_line_erase();
    std::fprintf(stderr, "%s Error in sector %ld.\n", what, number);
}
