// SPDX-License-Identifier: MIT
// Printer jobs: what the layer tells the program about a job beyond the escapes' codes.
//
// The layer shows no message of its own while printing: a failed escape leaves a sentence
// for the user in the job's report, and the program shows it. A FILE: job writes a new file
// in the folder of the driver's set-up, named after the job (see SetPrintFileName) with the
// driver's extension; " (2)", " (3)"... are added when the name is taken, and no existing
// file is ever replaced. Any other port hands the job to CUPS with `lp`, which runs beside
// the program while the abort procedure keeps being called: an abort ends it (and cancels
// the job with `cancel` when lp had already queued it), and an lp that has not taken the
// job within 60 seconds is ended and the job fails.
#pragma once

#include <platform/gdi/gdi.h>

#include <string>

// The name a FILE: job's output file is given, without folder or extension (characters
// that cannot stand in a file name are replaced); the document's name when none is set.
// Takes effect at the next STARTDOC.
void SetPrintFileName(HDC dc, const char* name);

struct PrintJobReport {
  std::string outputFile;  // the file a finished FILE: job wrote, else empty
  std::string reason;      // why the job's last escape failed, a sentence, else empty
};
PrintJobReport GetPrintJobReport(HDC dc);

// The names of the built-in drivers, for a message: "PDF, PSCRIPT and TEXT".
std::string PrinterDriverNames();

namespace platform_testing {
// The time lp is given to take a job (60,000 ms), and a hook called once lp is running.
void SetSpoolerTimeLimit(int milliseconds);
void SetSpoolerStartedHook(void (*hook)());
// The drawing module is loaded from `path` alone, and again at its next use; null goes
// back to the places a program looks in.
void SetDrawingModule(const char* path);
}  // namespace platform_testing
