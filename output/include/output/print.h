// SPDX-License-Identifier: MIT
// Print Topic: the topic on screen on the current printer, with the modeless Printing
// dialog and an abort procedure that keeps the program responsive meanwhile.
#pragma once

#include "output/topic_text.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

// Prints the head and the display lines below the frozen ones, one line height apart,
// on pages of one line fewer than fit; a line wider than the page goes on over the next
// rows, each begun with "»", in the colours of its runs (which the driver may drop). A
// failure the printer layer explains is one message box with the title and the reason,
// others the boxes of the escape's code; a FILE: printout ends with a box naming its
// file. The main window is disabled while the pages are made and handed over.
void PrintTopic(HWND window, const TopicText& topic);

// Set by any command of the Printing dialog; the abort procedure then stops the job.
extern int PrintAborted;
// The Printing dialog while it exists, else 0.
extern HWND PrintDialog;

// The exported procedures of the Printing dialog and of the job.
BOOL PRINTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// (The platform names the type of this procedure ABORTPROC.)
BOOL PrintAbortProc(HDC dc, int code);

// The text for a code the printer escapes return, or "" for a code the platform has
// already reported or that has none.
const char* PrintErrorText(int code);
