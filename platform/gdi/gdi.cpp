// SPDX-License-Identifier: MIT
// Device contexts: a fixed table of records, each pointing at a surface with an origin,
// a clip rectangle, colours and the selected objects.
#include <platform/gdi/cells.h>
#include <platform/gdi/gdi.h>

#include <algorithm>
#include <array>

namespace cells {
namespace {

// One slot of the table behind the HDC handles, where a handle is the slot's index plus one. A
// context draws on `surface` or through `device`; the creating functions set one and leave the
// other null. With neither, it keeps its colours and selections but draws nothing.
struct DeviceContext {
  bool live = false;
  Surface* surface = nullptr;
  int originX = 0, originY = 0;
  RECT clip{0, 0, 0, 0};
  COLORREF text = RGB(0, 0, 0);
  COLORREF background = RGB(255, 255, 255);
  int backgroundMode = OPAQUE;
  HFONT font = 0;
  HBRUSH brush = 0;
  std::unique_ptr<Device> device;
};

constexpr std::size_t kMaxDCs = 256;
std::array<DeviceContext, kMaxDCs> gDCs;

// Stock objects are 0x100 + their index; solid brushes 0x1000 + a colour slot.
constexpr HGDIOBJ kStockBase = 0x100;
constexpr HGDIOBJ kBrushBase = 0x1000;
constexpr std::size_t kMaxBrushes = 64;
std::array<COLORREF, kMaxBrushes> gBrushColours{};
std::array<bool, kMaxBrushes> gBrushLive{};

// Handle 1 gives slot 0 and 256 gives slot 255; 0, 257 or a released slot gives null. Slots are
// reused, so a handle kept after DeleteDC may later name another context.
DeviceContext* Find(HDC dc) {
  if (dc == 0 || dc > kMaxDCs) return nullptr;
  DeviceContext& record = gDCs[dc - 1];
  return record.live ? &record : nullptr;
}

bool IsFont(HGDIOBJ object) {
  return object >= kStockBase + OEM_FIXED_FONT && object <= kStockBase + SYSTEM_FIXED_FONT;
}

}  // namespace

void Surface::Resize(int newWidth, int newHeight, const Cell& fill) {
  newWidth = std::max(newWidth, 0);
  newHeight = std::max(newHeight, 0);
  std::vector<Cell> resized(std::size_t(newWidth) * std::size_t(newHeight), fill);
  // Keeps the top left part that both sizes share. At still indexes with the old width here, so
  // width and height change only after the copy.
  for (int y = 0; y < std::min(height, newHeight); ++y)
    for (int x = 0; x < std::min(width, newWidth); ++x)
      resized[std::size_t(y) * std::size_t(newWidth) + std::size_t(x)] = *At(x, y);
  cells.swap(resized);
  width = newWidth;
  height = newHeight;
}

// Cells lie row by row: with a width of 80, (5, 2) is cell 165. The pointer holds until Resize
// swaps the vector.
Cell* Surface::At(int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
  return &cells[std::size_t(y) * std::size_t(width) + std::size_t(x)];
}

const Cell* Surface::At(int x, int y) const { return const_cast<Surface*>(this)->At(x, y); }

void Surface::Fill(const RECT& rect, const Cell& fill) {
  // Cut to the surface first, which is why At's result needs no null check below.
  RECT r = Intersect(rect, RECT{0, 0, width, height});
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) *At(x, y) = fill;
}

void Surface::Frame(const RECT& r, const Cell& pen) {
  auto put = [&](int x, int y, char32_t glyph) {
    if (Cell* cell = At(x, y)) *cell = Cell{glyph, pen.text, pen.background, pen.style};
  };
  for (int x = r.left + 1; x < r.right - 1; ++x) {
    put(x, r.top, U'\u2500');
    put(x, r.bottom - 1, U'\u2500');
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    put(r.left, y, U'\u2502');
    put(r.right - 1, y, U'\u2502');
  }
  put(r.left, r.top, U'\u250C');
  put(r.right - 1, r.top, U'\u2510');
  put(r.left, r.bottom - 1, U'\u2514');
  put(r.right - 1, r.bottom - 1, U'\u2518');
}

// Uncovered cells keep their old contents, for the caller to redraw. Moving rows 0 to 9 up by one
// (dy = -1) puts row 1 into row 0 and so on, while row 9 stays as it was.
void Surface::Scroll(const RECT& rect, const RECT& clip, int dx, int dy) {
  RECT bounds = Intersect(clip, RECT{0, 0, width, height});
  RECT source = Intersect(rect, bounds);
  if (IsEmpty(source)) return;
  // Source and target may overlap, so the cells are read from a snapshot.
  std::vector<Cell> copy = cells;
  RECT target = Intersect(
      RECT{source.left + dx, source.top + dy, source.right + dx, source.bottom + dy}, bounds);
  for (int y = target.top; y < target.bottom; ++y)
    for (int x = target.left; x < target.right; ++x)
      *At(x, y) = copy[std::size_t(y - dy) * std::size_t(width) + std::size_t(x - dx)];
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Disjoint rectangles would leave inverted edges; they become the zero rectangle, over which
  // Fill does nothing.
  if (IsEmpty(r)) return RECT{0, 0, 0, 0};
  return r;
}

bool IsEmpty(const RECT& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

RECT Union(const RECT& a, const RECT& b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Takes the first free slot, or answers 0 when 256 contexts are live. The surface is borrowed: its
// owner must call ForgetSurface before it goes.
HDC CreateSurfaceDC(Surface* surface, int originX, int originY, const RECT& clip) {
  for (std::size_t i = 0; i < kMaxDCs; ++i) {
    if (gDCs[i].live) continue;
    gDCs[i] = DeviceContext{};
    gDCs[i].live = true;
    gDCs[i].surface = surface;
    gDCs[i].originX = originX;
    gDCs[i].originY = originY;
    gDCs[i].clip = clip;
    gDCs[i].font = kStockBase + SYSTEM_FONT;
    gDCs[i].brush = kStockBase + WHITE_BRUSH;
    return HDC(i + 1);
  }
  return 0;
}

HDC CreateDeviceDC(std::unique_ptr<Device> device) {
  for (std::size_t i = 0; i < kMaxDCs; ++i) {
    if (gDCs[i].live) continue;
    gDCs[i] = DeviceContext{};
    gDCs[i].live = true;
    gDCs[i].font = kStockBase + SYSTEM_FIXED_FONT;
    // Moved only once a slot is found; with a full table the argument still owns the device and
    // destroys it on return.
    gDCs[i].device = std::move(device);
    return HDC(i + 1);
  }
  return 0;
}

Device* DeviceOf(HDC dc) {
  DeviceContext* record = Find(dc);
  return record ? record->device.get() : nullptr;
}

void SetSurfaceDCClip(HDC dc, const RECT& clip) {
  if (DeviceContext* record = Find(dc)) record->clip = clip;
}

// The handles stay live and still have to be released with DeleteDC; until then drawing through
// them returns 0.
void ForgetSurface(const Surface* surface) {
  for (DeviceContext& record : gDCs)
    if (record.live && record.surface == surface) record.surface = nullptr;
}

// A handle that is neither a listed stock brush nor a live solid one counts as white. Handles
// below kStockBase turn negative in the switch and reach the default case.
COLORREF BrushColour(HBRUSH brush) {
  switch (int(brush) - int(kStockBase)) {
    case WHITE_BRUSH:
      return RGB(255, 255, 255);
    case LTGRAY_BRUSH:
      return RGB(192, 192, 192);
    case GRAY_BRUSH:
      return RGB(128, 128, 128);
    case BLACK_BRUSH:
      return RGB(0, 0, 0);
    default:
      break;
  }
  if (brush >= kBrushBase && brush < kBrushBase + kMaxBrushes && gBrushLive[brush - kBrushBase])
    return gBrushColours[brush - kBrushBase];
  return RGB(255, 255, 255);
}

void AppendUtf8(std::vector<char>& out, char32_t c) {
  char utf8[kUtf8MaxBytes];
  out.insert(out.end(), utf8, utf8 + EncodeUtf8(c, utf8));
}

}  // namespace cells

using namespace cells;

HGDIOBJ GetStockObject(int which) {
  if (which < 0 || which > SYSTEM_FIXED_FONT) return 0;
  return kStockBase + HGDIOBJ(which);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DeviceContext* record = Find(dc);
  if (!record || object == 0) return 0;
  // A handle outside the font range goes to the brush slot.
  HGDIOBJ& slot = IsFont(object) ? record->font : record->brush;
  HGDIOBJ previous = slot;
  slot = object;
  return previous;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  for (std::size_t i = 0; i < kMaxBrushes; ++i) {
    if (gBrushLive[i]) continue;
    gBrushLive[i] = true;
    gBrushColours[i] = colour;
    return kBrushBase + HBRUSH(i);
  }
  return 0;
}

// Frees a solid brush's slot for a later CreateSolidBrush, so the handle must not be used
// afterwards. Stock objects are refused with 0.
BOOL DeleteObject(HGDIOBJ object) {
  if (object < kBrushBase || object >= kBrushBase + kMaxBrushes) return 0;
  gBrushLive[object - kBrushBase] = false;
  return 1;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics) {
  if (!Find(dc) || !metrics) return 0;
  if (Device* device = DeviceOf(dc)) {
    *metrics = device->Metrics();
    return 1;
  }
  *metrics = TEXTMETRIC{1, 1, 0, 0, 0, 1, 1};
  return 1;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  DeviceContext* record = Find(dc);
  if (!record) return 0;
  COLORREF previous = record->text;
  record->text = colour & 0xFFFFFF;
  return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  DeviceContext* record = Find(dc);
  if (!record) return 0;
  COLORREF previous = record->background;
  // The mask drops the top byte, so CLR_INVALID would be stored as white. What ExtTextOut hands a
  // device for transparent text thus cannot be a stored background.
  record->background = colour & 0xFFFFFF;
  return previous;
}

int SetBkMode(HDC dc, int mode) {
  DeviceContext* record = Find(dc);
  if (!record) return 0;
  int previous = record->backgroundMode;
  record->backgroundMode = mode;
  return previous;
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                const int*) {
  DeviceContext* record = Find(dc);
  if (record && record->device) {
    if (text && count > 0)
      record->device->Text(
          x, y, text, count, record->text,
          record->backgroundMode == TRANSPARENT ? CLR_INVALID : record->background);
    return 1;
  }
  if (!record || !record->surface) return 0;
  RECT clip = record->clip;
  if (rect && (options & ETO_CLIPPED))
    clip = Intersect(clip, RECT{rect->left + record->originX, rect->top + record->originY,
                                rect->right + record->originX, rect->bottom + record->originY});
  if (rect && (options & ETO_OPAQUE)) {
    Cell blank;
    blank.background = record->background;
    blank.text = record->text;
    RECT opaque{rect->left + record->originX, rect->top + record->originY,
                rect->right + record->originX, rect->bottom + record->originY};
    record->surface->Fill(Intersect(opaque, record->clip), blank);
  }
  if (!text || count <= 0) return 1;
  int sy = y + record->originY;
  if (sy < clip.top || sy >= clip.bottom) return 1;
  for (int i = 0; i < count; ++i) {
    int sx = x + record->originX + i;
    if (sx < clip.left || sx >= clip.right) continue;
    Cell* cell = record->surface->At(sx, sy);
    if (!cell) continue;
    cell->glyph = ScreenGlyph(static_cast<BYTE>(text[i]));
    cell->text = record->text;
    if (record->backgroundMode != TRANSPARENT) cell->background = record->background;
    cell->style = 0;
  }
  return 1;
}

namespace {
CodePage gScreenPage = CodePage::k437;
}  // namespace

void SetScreenCodePage(CodePage page) { gScreenPage = page; }
CodePage ScreenCodePage() { return gScreenPage; }

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
  return ExtTextOut(dc, x, y, 0, nullptr, text, count, nullptr);
}

namespace {

// Each cell of the rectangle (in the context's coordinates) that the clip leaves.
template <typename Change>
BOOL ChangeCells(HDC dc, const RECT* rect, Change change) {
  DeviceContext* record = Find(dc);
  if (!record || !record->surface || !rect) return 0;
  RECT r = Intersect(RECT{rect->left + record->originX, rect->top + record->originY,
                          rect->right + record->originX, rect->bottom + record->originY},
                     record->clip);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (Cell* cell = record->surface->At(x, y)) change(cell);
  return 1;
}

}  // namespace

BOOL InvertRect(HDC dc, const RECT* rect) {
  return ChangeCells(dc, rect, [](Cell* cell) { std::swap(cell->text, cell->background); });
}

BOOL UnderlineRect(HDC dc, const RECT* rect) {
  return ChangeCells(dc, rect, [](Cell* cell) { cell->style |= kUnderline; });
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  DeviceContext* record = Find(dc);
  if (!record || !record->surface || !rect) return 0;
  // The default cell supplies a space and black text, so filling erases what was drawn there.
  Cell blank;
  blank.background = BrushColour(brush);
  RECT r{rect->left + record->originX, rect->top + record->originY, rect->right + record->originX,
         rect->bottom + record->originY};
  record->surface->Fill(Intersect(r, record->clip), blank);
  return 1;
}

// Ends the device's life with the context, whereas a surface is left alone. Find refuses the
// handle from here on until the slot is reused.
BOOL DeleteDC(HDC dc) {
  DeviceContext* record = Find(dc);
  if (!record) return 0;
  record->live = false;
  record->device.reset();
  return 1;
}

int GetDeviceCaps(HDC dc, int index) {
  DeviceContext* record = Find(dc);
  if (record && record->device) return record->device->Caps(index);
  if (!record || !record->surface) return 0;
  if (index == HORZRES) return record->surface->width;
  if (index == VERTRES) return record->surface->height;
  return 0;
}
