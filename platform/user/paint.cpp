// SPDX-License-Identifier: MIT
// Invalid areas, paint requests, device contexts of windows, scrolling, and composing
// the desktop from the windows' cells.
#include <platform/user/user_testing.h>

#include <algorithm>

#include "wm.h"

namespace wm {
namespace {

// Tracks which cells of each window need repainting, hands out device contexts for its surface and
// builds the screen picture. InvalidateRect grows a window's single invalid rectangle,
// UpdateWindow sends WM_PAINT while it is not empty, and BeginPaint takes it over and clears it.
// Painting through these contexts changes the window's own surface; ComposeAndPresent later copies
// the surfaces, with frames and menus, into gScreen and hands that to the backend.
cells::Surface gScreen;
// Grows in BeginPaint while gTestRecorder is set.
std::vector<platform_testing::PaintRecord> gPaints;

RECT ClientOf(const WindowRecord& window) {
  return RECT{0, 0, window.surface.width, window.surface.height};
}

std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = U'\uFFFD';
    int used = ::DecodeUtf8(text.data() + i, text.size() - i, &code);
    // Where the decoder uses no bytes, one byte becomes U+FFFD and is skipped, so the loop cannot
    // stall on bad input.
    out.push_back(used ? code : U'\uFFFD');
    i += used ? static_cast<std::size_t>(used) : 1;
  }
  return out;
}

void DrawBorder(const WindowRecord& window, cells::Surface& screen, const RECT& r) {
  COLORREF back = cells::BrushColour(window.windowClass->wc.hbrBackground);
  screen.Frame(r, cells::Cell{U' ', kBarText, back, 0});
  if (!IsTopLevel(window)) return;
  if ((window.style & WS_SYSMENU) && r.right - r.left >= 8) {
    COLORREF mark = CloseAllowed(window.handle) ? kBarText : kGrayText;
    PutText(screen, r.right - 4, r.top, "[×]", mark, back, RECT{r.left, r.top, r.right, r.top + 1});
  }
  std::string caption = CaptionText(window.text);
  int markRoom = (window.style & WS_SYSMENU) ? 4 : 0;
  int width = r.right - r.left - 4 - 2 * markRoom;
  if (caption.empty() || width <= 0) return;
  std::string shown;
  for (char c : caption) {
    std::vector<char> utf8;
    cells::AppendUtf8(utf8, ScreenGlyph(static_cast<unsigned char>(c)));
    shown.append(utf8.begin(), utf8.end());
  }
  int length = std::min<int>(int(caption.size()), width);
  int x = r.left + (r.right - r.left - length - 2) / 2;
  PutText(screen, x, r.top, " " + shown.substr(0, shown.size()) + " ", kBarText, back,
          RECT{r.left + 1, r.top, r.right - 1 - markRoom, r.top + 1}, cells::kBold);
}

void DrawCaption(const WindowRecord& window, cells::Surface& screen, const RECT& r) {
  cells::Cell blank{U' ', kCaptionText, kCaptionBack, 0};
  screen.Fill(RECT{r.left, r.top, r.right, r.top + 1}, blank);
  std::string caption = CaptionText(window.text);
  int width = r.right - r.left;
  int length = std::min<int>(int(caption.size()), width);
  int x = r.left + (width - length) / 2;
  for (int i = 0; i < length; ++i)
    if (cells::Cell* cell = screen.At(x + i, r.top))
      *cell = cells::Cell{ScreenGlyph(static_cast<unsigned char>(caption[std::size_t(i)])),
                          kCaptionText, kCaptionBack, cells::kBold};
}

void DrawDecorations(const WindowRecord& window, cells::Surface& screen) {
  Frame frame = FrameOf(window);
  RECT outer = ScreenRectOf(window);
  if (frame.border) DrawBorder(window, screen, outer);
  if (frame.captionRow) DrawCaption(window, screen, outer);
  if (frame.menuRow) DrawMenuBar(window, screen, outer.top + 1);
  if (frame.scrollColumn) DrawScrollBar(window, screen);
}

// Draws the frame, then the client cells, then the child windows, so children lie over their
// parent. Each level passes on only its visible client area, which keeps a child from drawing
// outside any of its ancestors. The clip must lie within the screen, as the client copy does not
// check the target cell.
void DrawWindow(const WindowRecord& window, cells::Surface& screen, const RECT& clip) {
  RECT r = cells::Intersect(ScreenRectOf(window), clip);
  if (cells::IsEmpty(r)) return;
  RECT outer = ScreenRectOf(window);
  if (r.left == outer.left && r.top == outer.top && r.right == outer.right &&
      r.bottom == outer.bottom) {
    DrawDecorations(window, screen);
  } else {
    // A control that reaches past its parent (a dialog cut down to a small screen) must
    // not draw its frame over the parent's.
    cells::Surface scratch = screen;
    // The frame is drawn whole into the scratch surface, and only the cells inside r are copied
    // back.
    DrawDecorations(window, scratch);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (cells::Cell* cell = screen.At(x, y)) *cell = *scratch.At(x, y);
  }
  RECT client = ClientScreenRectOf(window);
  RECT visible = cells::Intersect(client, clip);
  for (int y = visible.top; y < visible.bottom; ++y)
    for (int x = visible.left; x < visible.right; ++x)
      if (const cells::Cell* cell = window.surface.At(x - client.left, y - client.top))
        *screen.At(x, y) = *cell;
  // A hidden child is skipped together with everything below it. Among siblings, the later one in
  // the table covers the earlier.
  for (auto& record : Table())
    if (record && record->parent == window.handle && record->visible)
      DrawWindow(*record, screen, visible);
}

void DrawCutDownNotice(const WindowRecord& window, cells::Surface& screen) {
  RECT r = window.rect;
  screen.Fill(r, cells::Cell{U' ', kBarText, kBarBack, 0});
  PutText(screen, r.left, r.top, "Terminal too small; Escape closes it", kBarText, kBarBack, r);
}

}  // namespace

void InvalidateAll(WindowRecord& window) {
  window.invalid = ClientOf(window);
  window.erase = true;
}

// Puts one code point in each cell. Glyphs left of the clip still advance x, so "abcd" at x = -2
// with the clip starting at 0 shows "cd" in columns 0 and 1.
void PutText(cells::Surface& screen, int x, int y, const std::string& utf8, COLORREF text,
             COLORREF background, const RECT& clip, std::uint8_t style) {
  if (y < clip.top || y >= clip.bottom) return;
  for (char32_t glyph : DecodeUtf8(utf8)) {
    if (x >= clip.left && x < clip.right)
      if (cells::Cell* cell = screen.At(x, y)) *cell = cells::Cell{glyph, text, background, style};
    ++x;
  }
}

// Counts cells rather than bytes: "&File" is 4 wide, "A && B" is 5, and a lone '&' at the end
// counts as 1. PutMnemonicText must follow the same rules or centred and aligned text drifts.
int MnemonicTextWidth(const std::string& text) {
  int width = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    if (text[i] == '&') ++i;
    ++width;
  }
  return width;
}

void PutMnemonicText(cells::Surface& screen, int x, int y, const std::string& text, COLORREF colour,
                     COLORREF background, const RECT& clip) {
  bool underlineNext = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && !underlineNext && i + 1 < text.size() && text[i + 1] != '&') {
      underlineNext = true;
      continue;
    }
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') ++i;
    if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
      if (cells::Cell* cell = screen.At(x, y))
        *cell = cells::Cell{ScreenGlyph(static_cast<unsigned char>(text[i])), colour, background,
                            std::uint8_t(underlineNext ? cells::kUnderline : 0)};
    underlineNext = false;
    ++x;
  }
}

void ComposeAndPresent() {
  gScreen.Resize(ScreenWidth(), ScreenHeight(), cells::Cell{});
  gScreen.Fill(RECT{0, 0, gScreen.width, gScreen.height},
               cells::Cell{U' ', kBarText, kDesktopBack, 0});
  RECT all{0, 0, gScreen.width, gScreen.height};
  bool tooSmall = gScreen.width < 20 || gScreen.height < 8;
  const WindowRecord* minimized = nullptr;
  for (HWND handle : ZOrder()) {
    const WindowRecord* window = Find(handle);
    if (!window || !window->visible) continue;
    if (window->minimized) {
      minimized = window;
      continue;
    }
    if (tooSmall) continue;
    if (IsCutDown(*window))
      DrawCutDownNotice(*window, gScreen);
    else
      DrawWindow(*window, gScreen, all);
  }
  if (minimized && !tooSmall) {
    gScreen.Fill(all, cells::Cell{U' ', RGB(192, 192, 192), RGB(0, 0, 0), 0});
    for (HWND handle : ZOrder())
      if (const WindowRecord* window = Find(handle);
          window && window->visible && !window->minimized && (window->style & WS_POPUP))
        DrawWindow(*window, gScreen, all);
    std::vector<char> caption;
    for (char c : CaptionText(minimized->text))
      cells::AppendUtf8(caption, ScreenGlyph(static_cast<unsigned char>(c)));
    PutText(gScreen, 0, gScreen.height - 1,
            "[■] " + std::string(caption.begin(), caption.end()) +
                "  (press a key or click to restore)",
            kCaptionText, kCaptionBack, all);
  }
  if (!tooSmall) DrawOpenMenu(gScreen);
  if (tooSmall) PutText(gScreen, 0, 0, "Window too small", RGB(255, 255, 255), RGB(0, 0, 0), all);
  if (backend::Current()) backend::Current()->Present(gScreen);
}

}  // namespace wm

using namespace wm;

BOOL InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
  WindowRecord* window = Find(handle);
  if (!window) return FALSE;
  RECT r = cells::Intersect(rect ? *rect : ClientOf(*window), ClientOf(*window));
  // One rectangle holds the whole invalid area, so adding {10,5,12,6} to {0,0,2,2} gives
  // {0,0,12,6}, including the cells between.
  window->invalid = cells::Union(window->invalid, r);
  // A request to erase stays until BeginPaint; a later call with erase off does not cancel it.
  window->erase = window->erase || erase;
  return TRUE;
}

// Clears the area only when the rectangle covers all of it, or is null. With {0,0,10,5} invalid,
// validating {0,0,10,4} changes nothing.
BOOL ValidateRect(HWND handle, const RECT* rect) {
  WindowRecord* window = Find(handle);
  if (!window) return FALSE;
  if (!rect || (rect->left <= window->invalid.left && rect->top <= window->invalid.top &&
                rect->right >= window->invalid.right && rect->bottom >= window->invalid.bottom))
    window->invalid = RECT{0, 0, 0, 0};
  return TRUE;
}

BOOL UpdateWindow(HWND handle) {
  WindowRecord* window = Find(handle);
  if (!window) return FALSE;
  if (!cells::IsEmpty(window->invalid) && IsWindowVisible(handle) && !window->minimized)
    SendMessage(handle, WM_PAINT, 0, 0);
  // The window is looked up again because its WM_PAINT handler may have destroyed it. Emptying the
  // area also stops a handler that skips BeginPaint from being asked again for the same cells.
  if (WindowRecord* again = Find(handle)) again->invalid = RECT{0, 0, 0, 0};
  return TRUE;
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
  WindowRecord* window = Find(handle);
  if (!window || !paint) return 0;
  // Copied first, since the erase, the record and the clip need the area after the window's own
  // copy is cleared.
  RECT r = window->invalid;
  paint->rcPaint = r;
  paint->fErase = window->erase;
  if (window->erase) {
    cells::Cell blank;
    blank.background = cells::BrushColour(window->windowClass->wc.hbrBackground);
    window->surface.Fill(r, blank);
  }
  window->invalid = RECT{0, 0, 0, 0};
  window->erase = false;
  if (gTestRecorder) gPaints.push_back({handle, r});
  // A window with its own context gets it back each time, narrowed to the invalid area; others get
  // a new one that EndPaint must delete.
  if (window->ownDC) {
    cells::SetSurfaceDCClip(window->ownDC, r);
    paint->hdc = window->ownDC;
  } else {
    paint->hdc = cells::CreateSurfaceDC(&window->surface, 0, 0, r);
  }
  return paint->hdc;
}

void EndPaint(HWND handle, const PAINTSTRUCT* paint) {
  WindowRecord* window = Find(handle);
  if (!paint) return;
  if (window && window->ownDC == paint->hdc) {
    // Undoes the narrowing from BeginPaint, so that later GetDC users can draw on the whole client
    // area.
    cells::SetSurfaceDCClip(window->ownDC, ClientOf(*window));
    return;
  }
  DeleteDC(paint->hdc);
}

HDC GetDC(HWND handle) {
  WindowRecord* window = Find(handle);
  if (!window) return 0;
  if (window->ownDC) return window->ownDC;
  return cells::CreateSurfaceDC(&window->surface, 0, 0, ClientOf(*window));
}

// Deletes the context GetDC made, but leaves a window's own context alive.
int ReleaseDC(HWND handle, HDC dc) {
  WindowRecord* window = Find(handle);
  if (window && window->ownDC == dc) return 1;
  return DeleteDC(dc);
}

// Moves the cells at once and invalidates the strip they uncover. On a 20 by 10 client, dy = -3
// leaves {0,7,20,10} to repaint and dy = 2 leaves {0,0,20,2}. A shift larger than the area
// invalidates just the area.
void ScrollWindow(HWND handle, int dx, int dy, const RECT* rect, const RECT* clip) {
  WindowRecord* window = Find(handle);
  if (!window) return;
  RECT client = ClientOf(*window);
  RECT area = cells::Intersect(rect ? *rect : client, client);
  RECT bounds = cells::Intersect(clip ? *clip : client, client);
  window->surface.Scroll(area, bounds, dx, dy);
  RECT strip{0, 0, 0, 0};
  if (dy < 0)
    strip = RECT{area.left, std::max(area.top, area.bottom + dy), area.right, area.bottom};
  if (dy > 0) strip = RECT{area.left, area.top, area.right, std::min(area.bottom, area.top + dy)};
  // A diagonal scroll uncovers two strips, which are joined into one rectangle around both.
  if (dx < 0)
    strip = cells::Union(
        strip, RECT{std::max(area.left, area.right + dx), area.top, area.right, area.bottom});
  if (dx > 0)
    strip = cells::Union(
        strip, RECT{area.left, area.top, std::min(area.right, area.left + dx), area.bottom});
  strip = cells::Intersect(strip, bounds);
  if (!cells::IsEmpty(strip)) InvalidateRect(handle, &strip, TRUE);
}

void SetScrollRange(HWND handle, int bar, int minimum, int maximum, BOOL redraw) {
  WindowRecord* window = Find(handle);
  if (!window || bar != SB_VERT) return;
  window->scroll.minimum = minimum;
  // std::clamp needs its lower bound not to exceed the upper one, so a maximum below the minimum
  // is raised to it. Narrowing 0..10 to 0..5 moves position 8 to 5.
  window->scroll.maximum = std::max(minimum, maximum);
  window->scroll.position =
      std::clamp(window->scroll.position, window->scroll.minimum, window->scroll.maximum);
}

// Returns the position before the change, and keeps the new one in range: with 0..5, a request for
// 9 stores 5.
int SetScrollPos(HWND handle, int bar, int position, BOOL redraw) {
  WindowRecord* window = Find(handle);
  if (!window || bar != SB_VERT) return 0;
  int previous = window->scroll.position;
  window->scroll.position = std::clamp(position, window->scroll.minimum, window->scroll.maximum);
  return previous;
}

int GetScrollPos(HWND handle, int bar) {
  WindowRecord* window = Find(handle);
  return window && bar == SB_VERT ? window->scroll.position : 0;
}

void GetScrollRange(HWND handle, int bar, int* minimum, int* maximum) {
  WindowRecord* window = Find(handle);
  if (minimum) *minimum = window ? window->scroll.minimum : 0;
  // An unknown window reports the range 0 to 0, and either output may be null.
  if (maximum) *maximum = window ? window->scroll.maximum : 0;
}

namespace platform_testing {
const cells::Surface& ComposedScreen() { return gScreen; }
void ComposeScreen() { ComposeAndPresent(); }
const std::vector<PaintRecord>& PaintsDone() { return gPaints; }
void ClearPaints() { gPaints.clear(); }
RECT InvalidRectOf(HWND window) {
  WindowRecord* record = Find(window);
  return record ? record->invalid : RECT{0, 0, 0, 0};
}
}  // namespace platform_testing
