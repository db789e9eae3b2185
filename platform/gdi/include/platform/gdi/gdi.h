// SPDX-License-Identifier: MIT
// GDI: device contexts over the cells of a window, the fixed OEM font and colours.
//
// A cell is the unit of drawing: the OEM font's cell is 1 x 1, so coordinates in
// "pixels" are columns and rows. Text is OEM bytes; every byte, controls included, is
// drawn as its CP437 glyph. Drawing is clipped to the device context's rectangle.
#pragma once

#include <platform/kernel/kernel.h>
#include <platform/kernel/oem.h>

#include <cstdint>

using HDC = std::uint32_t;
using HGDIOBJ = std::uint32_t;
using HBRUSH = HGDIOBJ;
using HFONT = HGDIOBJ;
using HPEN = HGDIOBJ;
using COLORREF = DWORD;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

struct RECT {
  int left, top, right, bottom;
};
using LPRECT = RECT*;
struct POINT {
  int x, y;
};

constexpr COLORREF RGB(int r, int g, int b) {
  return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF c) { return int(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return int((c >> 16) & 0xFF); }
// No colour: a background that is not drawn.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int BLACK_BRUSH = 4;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int SYSTEM_FONT = 13;
constexpr int SYSTEM_FIXED_FONT = 16;
HGDIOBJ GetStockObject(int which);
// Returns the object it replaced of the same kind, or 0.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HBRUSH CreateSolidBrush(COLORREF colour);

struct TEXTMETRIC {
  int tmHeight;
  int tmAscent;
  int tmDescent;
  int tmInternalLeading;
  int tmExternalLeading;
  int tmAveCharWidth;
  int tmMaxCharWidth;
};
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);

// Each returns the previous colour.
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
int SetBkMode(HDC dc, int mode);

// The code page in which device contexts, the screen's and the printers', draw OEM text:
// the page of the help file being read (437 at start), one at a time, as a DOS machine
// had one loaded.
void SetScreenCodePage(CodePage page);
CodePage ScreenCodePage();
// The glyph the screen draws for an OEM byte.
inline char32_t ScreenGlyph(BYTE oem) { return OemGlyph(oem, ScreenCodePage()); }

BOOL TextOut(HDC dc, int x, int y, const char* text, int count);
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                const int* widths);
// Swaps the text and background colours of every cell of the rectangle, so inverting
// twice restores the picture.
BOOL InvertRect(HDC dc, const RECT* rect);
// Underlines every cell of the rectangle, keeping its glyph and colours; text drawn over a
// cell later takes the underline away.
BOOL UnderlineRect(HDC dc, const RECT* rect);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

BOOL DeleteDC(HDC dc);

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
int GetDeviceCaps(HDC dc, int index);

// ---- Printers --------------------------------------------------------------------
// Printer device contexts of the built-in drivers "PDF", "PSCRIPT" and "TEXT" (a name
// may end in ".DRV"; case does not matter). The port "FILE:" writes a new file in the
// folder that the driver's "DEVICEMODE" set-up names; any other port ("LPT1:" and the
// like) sends the job to CUPS with `lp`, the device name as its destination (see
// platform/printer.h for both). An abandoned job leaves nothing.
// Device units: the PDF and PostScript drivers count tenths of a point over the page
// inside its margins; the text driver counts characters and lines. Returns 0 for an
// unknown driver. Defined by the printer library, which also shows the drivers' dialogs.
HDC CreateDC(const char* driver, const char* device, const char* port, const void* init);

constexpr int NEWFRAME = 1;
constexpr int SETABORTPROC = 9;
constexpr int STARTDOC = 10;
constexpr int ENDDOC = 11;
constexpr int SP_ERROR = -1;
constexpr int SP_APPABORT = -2;
constexpr int SP_USERABORT = -3;
constexpr int SP_OUTOFDISK = -4;
constexpr int SP_OUTOFMEMORY = -5;
// Set on every error code whose cause the layer has not shown to the user itself. The
// printer layer shows nothing itself: its codes keep the bit, and the job's report
// (platform/printer.h) says why.
constexpr int SP_NOTREPORTED = 0x4000;

// Called between pages and while the output is written; returning 0 abandons the job
// (the escape then answers SP_APPABORT).
using ABORTPROC = BOOL (*)(HDC dc, int code);
// SETABORTPROC: `in` is the ABORTPROC. STARTDOC: `in` is the document's name, `count`
// bytes of it. NEWFRAME ends a page, ENDDOC the job. Returns a positive value, or an SP_
// code.
int Escape(HDC dc, int escape, int count, const void* in, void* out);
int SetAbortProc(HDC dc, ABORTPROC procedure);
