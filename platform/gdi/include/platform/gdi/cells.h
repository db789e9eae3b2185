// SPDX-License-Identifier: MIT
// The cell surfaces that device contexts draw on. Shared inside the platform layer (the
// window manager owns a surface per window, the backends show the composed desktop);
// programs never include this header.
#pragma once

#include <platform/gdi/gdi.h>
#include <platform/kernel/oem.h>

#include <memory>
#include <vector>

namespace cells {

constexpr std::uint8_t kUnderline = 0x01;  // a menu's or control's mnemonic letter, a hotspot
constexpr std::uint8_t kBold = 0x02;

struct Cell {
  char32_t glyph = U' ';
  COLORREF text = RGB(0, 0, 0);
  COLORREF background = RGB(255, 255, 255);
  std::uint8_t style = 0;
  bool operator==(const Cell&) const = default;
};

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<Cell> cells;

  void Resize(int newWidth, int newHeight, const Cell& fill);
  Cell* At(int x, int y);
  const Cell* At(int x, int y) const;
  void Fill(const RECT& rect, const Cell& fill);
  // A single-line box along the edges of `rect`, drawn in the colours of `pen`.
  void Frame(const RECT& rect, const Cell& pen);
  // Moves the cells of `rect` by (dx, dy), keeping inside `clip`; cells moved from
  // outside `clip` are not brought in.
  void Scroll(const RECT& rect, const RECT& clip, int dx, int dy);
};

RECT Intersect(const RECT& a, const RECT& b);
bool IsEmpty(const RECT& rect);
RECT Union(const RECT& a, const RECT& b);

// The device context of a surface: (originX, originY) is where the DC's (0, 0) lies on
// the surface; drawing is clipped to `clip` (in surface coordinates).
HDC CreateSurfaceDC(Surface* surface, int originX, int originY, const RECT& clip);
void SetSurfaceDCClip(HDC dc, const RECT& clip);
// Points every DC of the surface at nothing, for a surface that goes away.
void ForgetSurface(const Surface* surface);
COLORREF BrushColour(HBRUSH brush);

// A device other than cells (a printer): the device context owns it and forwards text,
// metrics and capabilities to it.
class Device {
 public:
  virtual ~Device() = default;
  // In the device context's colours (RGB); the background is CLR_INVALID when the context
  // draws text transparently.
  virtual void Text(int x, int y, const char* text, int count, COLORREF textColour,
                    COLORREF background) = 0;
  virtual TEXTMETRIC Metrics() const = 0;
  virtual int Caps(int index) const = 0;
};
HDC CreateDeviceDC(std::unique_ptr<Device> device);
// Null for a device context of cells or an invalid one.
Device* DeviceOf(HDC dc);

// UTF-8 of one code point appended to out.
void AppendUtf8(std::vector<char>& out, char32_t glyph);

}  // namespace cells
