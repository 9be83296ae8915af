/*
 * Supplies the initial datafile_error hook, which ends the run.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "bbsdata/datafile.h"
#include "pc/core/pc.h"

DatafileErrorHook datafile_error = default_error_report;

void default_error_report(const char* fmt, ...) {
    char message[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    // vsnprintf returns the untruncated length, so a longer message is cut to 1023 bytes.
    if (n > 0) pc::con_write(message, std::min(size_t(n), sizeof message - 1));
    pc::exit(1);
}
