// SPDX-License-Identifier: MIT
// Menus: the item lists behind HMENU handles, loading them from resources, the menu bar
// row and the open menu (one popup at a time under the bar), driven by keys and clicks.
#include <algorithm>
#include <cstring>

#include "wm.h"

namespace wm {
namespace {

// One slot of the menu table. A slot that is not live is free for NewMenu to use again.
struct MenuRecord {
  bool live = false;
  std::vector<MenuItem> items;
};
// A menu handle is its index here plus one, so 0 is never a menu. Adding a record may move all the
// others, which ends the life of pointers got from FindMenu or MenuItems.
std::vector<MenuRecord> gMenus;

// The state of the open menu, with a zero window when it is closed. It holds indexes and a handle
// instead of pointers, and the lists are looked up afresh on each use.
struct OpenState {
  HWND window = 0;
  int bar = -1;   // index of the bar item
  int item = -1;  // highlighted item of the popup, -1 for none
  int first = 0;  // the popup's first item on screen, when it is taller than the screen
};
OpenState gOpen;

MenuRecord* FindMenu(HMENU menu) {
  if (menu == 0 || menu > gMenus.size() || !gMenus[menu - 1].live) return nullptr;
  return &gMenus[menu - 1];
}

// The first free slot is used before the table grows: with handles 1 to 3 in use and 2 destroyed,
// the next menu gets 2. An old copy of a destroyed handle may therefore name a new menu later.
HMENU NewMenu() {
  for (std::size_t i = 0; i < gMenus.size(); ++i)
    if (!gMenus[i].live) {
      gMenus[i] = MenuRecord{true, {}};
      return HMENU(i + 1);
    }
  gMenus.push_back(MenuRecord{true, {}});
  return HMENU(gMenus.size());
}

// Builds a menu from its template, making a separate menu for each popup by calling itself. A null
// text becomes an empty one.
HMENU Build(std::span<const MenuItemTemplate> items) {
  HMENU menu = NewMenu();
  for (const MenuItemTemplate& item : items) {
    MenuItem built{item.flags & ~MF_POPUP, item.id, 0, item.text ? item.text : ""};
    if (item.flags & MF_POPUP) {
      built.popup = Build(item.items);
      built.flags |= MF_POPUP;
    }
    // The record is looked up anew for each item, because building a popup may have grown the
    // table and moved it.
    FindMenu(menu)->items.push_back(built);
  }
  return menu;
}

// The item at position or with the command id, searching popups for an id.
MenuItem* Locate(HMENU menu, UINT item, UINT flags, std::vector<MenuItem>** owner,
                 std::size_t* index) {
  // On a hit, owner and index tell which list holds the item and where, which InsertMenu and
  // DeleteMenu need because the list may belong to a nested popup. Without a hit both stay as they
  // were.
  MenuRecord* record = FindMenu(menu);
  if (!record) return nullptr;
  // A position counts only in this menu itself; popups are searched for command ids alone.
  if (flags & MF_BYPOSITION) {
    if (item >= record->items.size()) return nullptr;
    *owner = &record->items;
    *index = item;
    return &record->items[item];
  }
  // Goes through the items in order and into each popup as it comes, so the first of several equal
  // ids wins. Popups and separators are never matched by id.
  for (std::size_t i = 0; i < record->items.size(); ++i) {
    MenuItem& candidate = record->items[i];
    if (!(candidate.flags & MF_POPUP) && !(candidate.flags & MF_SEPARATOR) &&
        candidate.id == item) {
      *owner = &record->items;
      *index = i;
      return &candidate;
    }
    if (candidate.flags & MF_POPUP)
      if (MenuItem* found = Locate(candidate.popup, item, flags, owner, index)) return found;
  }
  return nullptr;
}

void Destroy(HMENU menu) {
  MenuRecord* record = FindMenu(menu);
  if (!record) return;
  // The items are moved out and the slot is marked free before the popups are destroyed. A popup
  // that leads back to this menu then finds it gone, and the recursion ends.
  std::vector<MenuItem> items = std::move(record->items);
  record->live = false;
  for (const MenuItem& item : items)
    if (item.flags & MF_POPUP) Destroy(item.popup);
}

std::vector<MenuItem>* BarItems() {
  WindowRecord* window = Find(gOpen.window);
  return window ? MenuItems(window->menu) : nullptr;
}

// Gives null when no menu is open, and also when the selected bar item has no popup; MenuInput
// uses this to tell a plain bar item from an open popup.
std::vector<MenuItem>* PopupItems() {
  std::vector<MenuItem>* bar = BarItems();
  if (!bar || gOpen.bar < 0 || gOpen.bar >= int(bar->size())) return nullptr;
  const MenuItem& item = (*bar)[std::size_t(gOpen.bar)];
  return (item.flags & MF_POPUP) ? MenuItems(item.popup) : nullptr;
}

// Grayed items can be highlighted too; it is Choose that refuses to act on them.
bool Selectable(const MenuItem& item) { return !(item.flags & MF_SEPARATOR); }

// Moves the highlight by one step, wraps at the ends and skips separators. The number of tries is
// limited to the item count, so a popup with nothing but separators keeps its highlight as it was.
void MoveHighlight(int step) {
  std::vector<MenuItem>* items = PopupItems();
  if (!items || items->empty()) return;
  int count = int(items->size());
  int at = gOpen.item;
  for (int tries = 0; tries < count; ++tries) {
    // Without a highlight, a step down starts at -1 and lands on 0, and a step up starts at 0 and
    // lands on the last item. With 5 items, up gives (0 - 1 + 5) % 5 = 4, and down from 4 gives 10
    // % 5 = 0.
    at = ((at < 0 ? (step > 0 ? -1 : 0) : at) + step + count) % count;
    if (Selectable((*items)[std::size_t(at)])) {
      gOpen.item = at;
      return;
    }
  }
}

void SelectBar(int bar) {
  std::vector<MenuItem>* items = BarItems();
  if (!items || items->empty()) return;
  int count = int(items->size());
  // The remainder of a negative number is negative in C++, so the count is added before the second
  // one: bar -1 of 3 items becomes 2.
  gOpen.bar = (bar % count + count) % count;
  gOpen.item = -1;
  gOpen.first = 0;
  // Highlights the first item that is not a separator. A bar item without a popup has nothing to
  // highlight and keeps -1.
  MoveHighlight(1);
}

void Choose(const MenuItem& item) {
  // CloseMenu clears the open state, so the window has to be saved before it. The item stays
  // valid, since closing changes no list.
  HWND window = gOpen.window;
  CloseMenu();
  // An item that cannot act still closes the menu, but sends no command.
  if (item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP)) return;
  PostMessage(window, WM_COMMAND, item.id, 0);
}

// Columns of the bar items: each item starts at its column and is its text plus a blank
// on each side.
std::vector<int> BarColumns(const std::vector<MenuItem>& items) {
  std::vector<int> columns;
  int x = 1;
  for (const MenuItem& item : items) {
    columns.push_back(x);
    x += MnemonicTextWidth(item.text) + 2;
  }
  columns.push_back(x);
  return columns;
}

// The place and size of the open popup, as both drawing and clicks use it. Left at its defaults it
// has an empty rectangle and no rows.
struct PopupBox {
  RECT rect{};
  int textWidth = 0, acceleratorWidth = 0;
  int first = 0, rows = 0;  // the items shown: first to first + rows - 1
};

// Works out the popup from the open state and also corrects the first item shown there. Drawing
// and clicks both come through here, so a clicked row means the item that is seen on it.
PopupBox PopupGeometry() {
  PopupBox box;
  WindowRecord* window = Find(gOpen.window);
  std::vector<MenuItem>* items = PopupItems();
  if (!window || !items) return box;
  for (const MenuItem& item : *items) {
    // A tab separates the label from the accelerator text. Each part has its own widest value, so
    // that the two form columns.
    std::size_t tab = item.text.find('\t');
    box.textWidth = std::max(box.textWidth, MnemonicTextWidth(item.text.substr(0, tab)));
    if (tab != std::string::npos)
      box.acceleratorWidth = std::max(box.acceleratorWidth, int(item.text.size() - tab - 1));
  }
  // The 4 covers the frame and one blank column on each side, the 3 the gap before the
  // accelerators. A label width of 10 and an accelerator width of 6 make 23 columns; without
  // accelerators it is 14.
  int width = box.textWidth + (box.acceleratorWidth ? box.acceleratorWidth + 3 : 0) + 4;
  RECT outer = ScreenRectOf(*window);
  int left = outer.left + BarColumns(*BarItems())[std::size_t(gOpen.bar)] - 1;
  // A popup that would pass the right edge is moved left, but never past column 0, even when it is
  // wider than the screen.
  left = std::max(0, std::min(left, ScreenWidth() - width));
  int top = outer.top + 2;
  int count = int(items->size());
  // A popup taller than the screen shows a window of its items that follows the highlight.
  box.rows = std::min(count, std::max(1, ScreenHeight() - top - 2));
  // Scrolls just far enough to show the highlight: with 10 rows, first 0 and item 12 highlighted,
  // first becomes 3 and items 3 to 12 are shown. The last step keeps the range within the list if
  // the list has become shorter.
  if (gOpen.item >= 0 && gOpen.item < gOpen.first) gOpen.first = gOpen.item;
  if (gOpen.item >= gOpen.first + box.rows) gOpen.first = gOpen.item - box.rows + 1;
  gOpen.first = std::max(0, std::min(gOpen.first, count - box.rows));
  box.first = gOpen.first;
  box.rect = RECT{left, top, left + width, top + box.rows + 2};
  return box;
}

}  // namespace

bool CloseAllowed(HWND window) {
  WindowRecord* record = Find(window);
  // A window whose system menu was never made cannot have had its close item grayed, so closing is
  // allowed. An unknown window gives false.
  if (!record || !record->systemMenu) return record != nullptr;
  UINT state = GetMenuState(record->systemMenu, UINT(SC_CLOSE), MF_BYCOMMAND);
  return state == UINT(-1) || !(state & (MF_GRAYED | MF_DISABLED));
}

// The pointer leads into the menu table and holds only until a new menu is made or the table is
// cleared.
std::vector<MenuItem>* MenuItems(HMENU menu) {
  MenuRecord* record = FindMenu(menu);
  return record ? &record->items : nullptr;
}

// Finds the character after the first single '&'. A double '&&' stands for the sign itself and is
// skipped, so "Save && E&xit" gives 'x'. An '&' at the very end marks nothing, and a text without
// a mark gives 0.
int MnemonicOf(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<unsigned char>(text[i + 1]);
  }
  return 0;
}

// The window is looked up each time, so a menu counts as closed once its window is gone.
bool MenuIsOpen() { return Find(gOpen.window) != nullptr; }

void CloseMenu() { gOpen = OpenState{}; }

void OpenMenu(HWND window, int barIndex) {
  // The window has to be stored first, because BarItems reads it from the open state. Without any
  // bar items the state is cleared again.
  gOpen = OpenState{window, -1, -1};
  if (!BarItems() || BarItems()->empty()) {
    CloseMenu();
    return;
  }
  SelectBar(barIndex);
}

bool OpenMenuByMnemonic(HWND window, int character) {
  WindowRecord* record = Find(window);
  std::vector<MenuItem>* items = record ? MenuItems(record->menu) : nullptr;
  if (!items) return false;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const MenuItem& item = (*items)[i];
    if (ascii::Lower(MnemonicOf(item.text)) != ascii::Lower(character)) continue;
    // Choose takes the window from the open state, so it is set even for a bar item that has no
    // popup and acts at once.
    gOpen = OpenState{window, int(i), -1};
    if (item.flags & MF_POPUP)
      SelectBar(int(i));
    else
      Choose(item);
    return true;
  }
  return false;
}

// The column is counted from the window's left edge. A click to the right of the last item changes
// nothing.
void MenuBarClicked(HWND window, int column) {
  WindowRecord* record = Find(window);
  std::vector<MenuItem>* items = record ? MenuItems(record->menu) : nullptr;
  if (!items) return;
  std::vector<int> columns = BarColumns(*items);
  for (std::size_t i = 0; i < items->size(); ++i) {
    // An item also owns the blank before its text: with columns 1, 7 and 13 the first item takes 0
    // to 5 and the second 6 to 11.
    if (column < columns[i] - 1 || column >= columns[i + 1] - 1) continue;
    gOpen = OpenState{window, int(i), -1};
    if ((*items)[i].flags & MF_POPUP)
      SelectBar(int(i));
    else
      Choose((*items)[i]);
    return;
  }
}

// May be called only while MenuIsOpen holds, as HandleInput makes sure, since the window is used
// here without a test for null.
void MenuInput(const backend::Event& event) {
  using backend::Event;
  std::vector<MenuItem>* popup = PopupItems();
  if (event.kind == Event::kMouseDown) {
    WindowRecord* window = Find(gOpen.window);
    RECT outer = ScreenRectOf(*window);
    PopupBox box = PopupGeometry();
    // The bar is tested before the popup, so a click on another bar item switches to it directly.
    if (event.y == outer.top + 1 && event.x >= outer.left && event.x < outer.right) {
      MenuBarClicked(gOpen.window, event.x - outer.left);
      return;
    }
    if (popup && event.x > box.rect.left && event.x < box.rect.right - 1 &&
        event.y > box.rect.top && event.y < box.rect.bottom - 1) {
      // Turns the row into an item, leaving out the frame row: with the popup's top at 2 and first
      // item 3, a click on row 5 chooses item 3 + 5 - 2 - 1 = 5.
      Choose((*popup)[std::size_t(box.first + event.y - box.rect.top - 1)]);
      return;
    }
    // A click elsewhere, the popup's frame included, only closes the menu and is not passed on to
    // the window below.
    CloseMenu();
    return;
  }
  if (event.kind != Event::kKey) return;
  switch (event.virtualKey) {
    case VK_ESCAPE:
    case VK_F10:
      CloseMenu();
      return;
    case VK_LEFT:
      SelectBar(gOpen.bar - 1);
      return;
    case VK_RIGHT:
      SelectBar(gOpen.bar + 1);
      return;
    case VK_UP:
      MoveHighlight(-1);
      return;
    case VK_DOWN:
      MoveHighlight(1);
      return;
    case VK_RETURN: {
      std::vector<MenuItem>* bar = BarItems();
      // Enter does nothing in a popup without a highlight. A bar item that has no popup is chosen
      // itself.
      if (popup && gOpen.item >= 0)
        Choose((*popup)[std::size_t(gOpen.item)]);
      else if (!popup && bar)
        Choose((*bar)[std::size_t(gOpen.bar)]);
      return;
    }
    default:
      break;
  }
  if (event.character <= 0x20) return;
  if (popup)
    for (const MenuItem& item : *popup)
      if (ascii::Lower(MnemonicOf(item.text)) == ascii::Lower(event.character)) {
        Choose(item);
        return;
      }
  // While a popup is open, a plain letter belongs to the popup alone; with Alt held it may also
  // switch to another bar item.
  if (!popup || (event.modifiers & backend::kAlt))
    OpenMenuByMnemonic(gOpen.window, event.character);
}

void DrawMenuBar(const WindowRecord& window, cells::Surface& screen, int row) {
  RECT outer = ScreenRectOf(window);
  RECT clip{outer.left, row, outer.right, row + 1};
  screen.Fill(clip, cells::Cell{U' ', kBarText, kBarBack, 0});
  std::vector<MenuItem>* items = MenuItems(window.menu);
  if (!items) return;
  std::vector<int> columns = BarColumns(*items);
  for (std::size_t i = 0; i < items->size(); ++i) {
    const MenuItem& item = (*items)[i];
    // The open state is shared by all windows, so the window must be compared too, or the same
    // item would light up in every menu bar.
    bool highlighted = gOpen.window == window.handle && gOpen.bar == int(i);
    COLORREF text = (item.flags & MF_GRAYED) ? kGrayText : highlighted ? kHighlightText : kBarText;
    COLORREF back = highlighted ? kHighlightBack : kBarBack;
    int x = outer.left + columns[i];
    if (highlighted)
      screen.Fill(RECT{x - 1, row, x + MnemonicTextWidth(item.text) + 1, row + 1},
                  cells::Cell{U' ', text, back, 0});
    PutMnemonicText(screen, x, row, item.text, text, back, clip);
  }
}

void DrawOpenMenu(cells::Surface& screen) {
  std::vector<MenuItem>* items = PopupItems();
  if (!MenuIsOpen() || !items) return;
  PopupBox box = PopupGeometry();
  RECT r = box.rect;
  RECT all{0, 0, screen.width, screen.height};
  screen.Fill(r, cells::Cell{U' ', kBarText, kBarBack, 0});
  auto put = [&](int x, int y, char32_t glyph) {
    if (cells::Cell* cell = screen.At(x, y)) *cell = cells::Cell{glyph, kBarText, kBarBack, 0};
  };
  screen.Frame(r, cells::Cell{U' ', kBarText, kBarBack, 0});
  if (box.first > 0) put(r.right - 3, r.top, U'▲');
  if (box.first + box.rows < int(items->size())) put(r.right - 3, r.bottom - 1, U'▼');
  for (int i = box.first; i < box.first + box.rows; ++i) {
    const MenuItem& item = (*items)[std::size_t(i)];
    int y = r.top + 1 + i - box.first;
    if (item.flags & MF_SEPARATOR) {
      for (int x = r.left + 1; x < r.right - 1; ++x) put(x, y, U'─');
      put(r.left, y, U'├');
      put(r.right - 1, y, U'┤');
      continue;
    }
    bool highlighted = gOpen.item == int(i);
    COLORREF text = (item.flags & (MF_GRAYED | MF_DISABLED)) ? kGrayText
                    : highlighted                            ? kHighlightText
                                                             : kBarText;
    COLORREF back = highlighted ? kHighlightBack : kBarBack;
    RECT line{r.left + 1, y, r.right - 1, y + 1};
    screen.Fill(line, cells::Cell{U' ', text, back, 0});
    std::size_t tab = item.text.find('\t');
    PutMnemonicText(screen, r.left + 2, y, item.text.substr(0, tab), text, back, line);
    if (item.flags & MF_CHECKED) put(r.left + 1, y, U'√');
    if (tab != std::string::npos) {
      std::string accelerator = item.text.substr(tab + 1);
      std::string plain;
      for (char c : accelerator) plain += c;
      int x = r.right - 2 - int(plain.size());
      for (std::size_t k = 0; k < plain.size(); ++k)
        if (cells::Cell* cell = screen.At(x + int(k), y))
          *cell = cells::Cell{ScreenGlyph(static_cast<unsigned char>(plain[k])), text, back, 0};
    }
  }
  (void)all;
}

// The open menu is closed before its lists go away, and the handles are set to zero so that the
// window does not keep ones that NewMenu may give out again.
void DestroyMenusOf(WindowRecord& window) {
  if (gOpen.window == window.handle) CloseMenu();
  Destroy(window.menu);
  Destroy(window.systemMenu);
  window.menu = window.systemMenu = 0;
}

void ResetMenus() {
  gMenus.clear();
  gOpen = OpenState{};
}

}  // namespace wm

using namespace wm;

HMENU LoadMenu(HINSTANCE instance, const char* name) {
  const ResourceTable* table = InstanceResources(instance);
  if (!table || !name) return 0;
  // Names are compared without regard to case. Each call builds a new menu, so checking or graying
  // an item in one copy does not touch another.
  for (const MenuTemplate& menu : table->menus)
    if (lstrcmpi(menu.name, name) == 0) return Build(menu.items);
  return 0;
}

HMENU CreateMenu() { return NewMenu(); }
HMENU CreatePopupMenu() { return NewMenu(); }

BOOL DestroyMenu(HMENU menu) {
  if (!FindMenu(menu)) return FALSE;
  Destroy(menu);
  return TRUE;
}

HMENU GetMenu(HWND window) {
  WindowRecord* record = Find(window);
  return record ? record->menu : 0;
}

// Child windows cannot have a menu. The old menu is detached but not destroyed, so whoever
// replaces it must keep its handle to free it later.
BOOL SetMenu(HWND window, HMENU menu) {
  WindowRecord* record = Find(window);
  if (!record || (record->style & WS_CHILD)) return FALSE;
  if (gOpen.window == window) CloseMenu();
  record->menu = menu;
  ResizeSurface(*record);
  InvalidateAll(*record);
  return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
  MenuRecord* record = FindMenu(menu);
  if (!record || position < 0 || position >= int(record->items.size())) return 0;
  const MenuItem& item = record->items[std::size_t(position)];
  return (item.flags & MF_POPUP) ? item.popup : 0;
}

int GetMenuItemCount(HMENU menu) {
  MenuRecord* record = FindMenu(menu);
  return record ? int(record->items.size()) : -1;
}

// UINT(-1) stands for a bad menu, a bad position and a popup alike, as a popup has no command id.
UINT GetMenuItemID(HMENU menu, int position) {
  MenuRecord* record = FindMenu(menu);
  if (!record || position < 0 || position >= int(record->items.size())) return UINT(-1);
  const MenuItem& item = record->items[std::size_t(position)];
  return (item.flags & MF_POPUP) ? UINT(-1) : item.id;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags) {
  std::vector<MenuItem>* owner = nullptr;
  std::size_t index = 0;
  MenuItem* found = Locate(menu, item, flags, &owner, &index);
  if (!buffer || size <= 0) return 0;
  // The buffer is emptied before the result is tested, so the caller gets a valid string even when
  // the item is not found.
  buffer[0] = '\0';
  if (!found) return 0;
  // One byte is kept for the end of the string: a size of 5 and the text "&Open" copy "&Ope" and
  // return 4. Mnemonic marks and tabs are copied as they stand.
  int count = std::min<int>(int(found->text.size()), size - 1);
  std::memcpy(buffer, found->text.data(), std::size_t(count));
  buffer[count] = '\0';
  return count;
}

// The value for a missing item has all its bits set, so callers must compare with UINT(-1) before
// they test a flag, as CloseAllowed does.
UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::vector<MenuItem>* owner = nullptr;
  std::size_t index = 0;
  MenuItem* found = Locate(menu, item, flags, &owner, &index);
  return found ? found->flags : UINT(-1);
}

// Inserts before the given item, or at the end when there is no such item. For a popup the id
// argument carries the popup's handle, and the stored command id is 0.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, const char* text) {
  MenuRecord* record = FindMenu(menu);
  if (!record) return FALSE;
  MenuItem item{flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP),
                (flags & MF_POPUP) ? 0 : id, (flags & MF_POPUP) ? HMENU(id) : 0,
                (flags & MF_SEPARATOR) || !text ? "" : text};
  std::vector<MenuItem>* owner = &record->items;
  std::size_t index = record->items.size();
  if (flags & MF_BYPOSITION) {
    if (position != UINT(-1) && position < record->items.size()) index = position;
  } else if (position != UINT(-1)) {
    // The item with this id may sit in a nested popup; the new one then goes into that popup,
    // because Locate changes owner.
    if (!Locate(menu, position, MF_BYCOMMAND, &owner, &index)) {
      owner = &record->items;
      index = record->items.size();
    }
  }
  owner->insert(owner->begin() + std::ptrdiff_t(index), item);
  return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char* text) {
  return InsertMenu(menu, UINT(-1), flags | MF_BYPOSITION, id, text);
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  std::vector<MenuItem>* owner = nullptr;
  std::size_t index = 0;
  MenuItem* found = Locate(menu, position, flags, &owner, &index);
  if (!found) return FALSE;
  // The popup is destroyed first, because erasing the item would leave found pointing at another
  // item or past the end.
  if (found->flags & MF_POPUP) Destroy(found->popup);
  owner->erase(owner->begin() + std::ptrdiff_t(index));
  if (MenuIsOpen()) {
    std::vector<MenuItem>* popup = PopupItems();
    // The highlight is dropped if its index is now past the end of the popup, since Enter would
    // use it to read the list.
    if (!popup || gOpen.item >= int(popup->size())) gOpen.item = -1;
  }
  return TRUE;
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::vector<MenuItem>* owner = nullptr;
  std::size_t index = 0;
  MenuItem* found = Locate(menu, item, flags, &owner, &index);
  if (!found) return -1;
  int previous = int(found->flags & (MF_GRAYED | MF_DISABLED));
  // Both bits are replaced together, so flags with neither of them enable the item again. The old
  // bits are returned, or -1 when there is no such item.
  found->flags = (found->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

BOOL CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::vector<MenuItem>* owner = nullptr;
  std::size_t index = 0;
  MenuItem* found = Locate(menu, item, flags, &owner, &index);
  if (!found) return FALSE;
  found->flags = (found->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return TRUE;
}

// Draws nothing at once; it marks the whole window for the next paint.
void DrawMenuBar(HWND window) {
  if (WindowRecord* record = Find(window)) InvalidateAll(*record);
}

// The system menu is made on the first request. With revert set, the changed one is destroyed, a
// standard one takes its place and the result is 0, so the caller must ask again for the new
// handle.
HMENU GetSystemMenu(HWND window, BOOL revert) {
  WindowRecord* record = Find(window);
  if (!record) return 0;
  if (revert && record->systemMenu) {
    Destroy(record->systemMenu);
    record->systemMenu = 0;
  }
  if (!record->systemMenu) {
    record->systemMenu = NewMenu();
    AppendMenu(record->systemMenu, MF_STRING, UINT(SC_RESTORE), "&Restore");
    AppendMenu(record->systemMenu, MF_STRING, UINT(SC_MINIMIZE), "Mi&nimize");
    AppendMenu(record->systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(record->systemMenu, MF_STRING, UINT(SC_CLOSE), "&Close");
  }
  return revert ? 0 : record->systemMenu;
}
