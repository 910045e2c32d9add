// How a DOS critical error becomes a run-time error.
#ifndef CONSOLE_CRITICAL_ERROR_H
#define CONSOLE_CRITICAL_ERROR_H

#include "console/ending.h"
#include "console/interrupts.h"

// May reset the disk buffers and fetch DOS's extended error on the way.
run_time_error critical_error_run_time_error(critical_error_report report);

#endif
