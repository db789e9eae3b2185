// A small program written only on the platform layer: the main window with the
// "MainMenu" menu, a scroll bar, the accelerators and message boxes.
#include <platform/program.h>
#include <resources/resources.h>

#include <string>

namespace {

constexpr int kLines = 100;
int gTop = 0;
int gRows = 1;

void Scroll(HWND window, int change) {
  int maximum = kLines - gRows > 0 ? kLines - gRows : 0;
  int next = std::max(0, std::min(gTop + change, maximum));
  if (next == gTop) return;
  ScrollWindow(window, 0, gTop - next, nullptr, nullptr);
  gTop = next;
  SetScrollPos(window, SB_VERT, gTop, TRUE);
  UpdateWindow(window);
}

LRESULT DemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      gRows = std::max(1, int(HIWORD(WPARAM(lParam))));
      SetScrollRange(window, SB_VERT, 0, std::max(0, kLines - gRows), FALSE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      for (int row = paint.rcPaint.top; row < paint.rcPaint.bottom; ++row) {
        char line[80];
        int length = wsprintf(line, "Line %d of the demonstration", gTop + row + 1);
        SetTextColor(dc, (gTop + row) % 2 ? RGB(0, 0, 0) : RGB(0, 0, 255));
        TextOut(dc, 1, row, line, length);
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_VSCROLL: {
      int codes[] = {-1, 1, -gRows, gRows};
      if (wParam <= SB_PAGEDOWN) Scroll(window, codes[wParam]);
      if (wParam == SB_THUMBTRACK) Scroll(window, LOWORD(WPARAM(lParam)) - gTop);
      if (wParam == SB_TOP) Scroll(window, -gTop);
      if (wParam == SB_BOTTOM) Scroll(window, kLines);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_DOWN) Scroll(window, 1);
      if (wParam == VK_UP) Scroll(window, -1);
      if (wParam == VK_NEXT) Scroll(window, gRows);
      if (wParam == VK_PRIOR) Scroll(window, -gRows);
      return 0;
    case WM_COMMAND: {
      if (wParam == 170) {
        DestroyWindow(window);
        return 0;
      }
      if (wParam == 180) {
        MessageBox(window, "Windows Tarnview - V1.11\nHelp File Viewer", "About", MB_ICONASTERISK);
        return 0;
      }
      char text[64];
      wsprintf(text, "Command %u chosen.", unsigned(wParam));
      MessageBox(window, text, "Demonstration", MB_ICONEXCLAMATION);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

int DemoMain(HINSTANCE instance, HINSTANCE, const CommandLine&, int show) {
  WNDCLASS wc{CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC, DemoProc, 0, 0, instance,
              LoadIcon(instance, "WinTarnview"), LoadCursor(0, IDC_ARROW),
              GetStockObject(WHITE_BRUSH), "MainMenu", "TarnDemo"};
  RegisterClass(&wc);
  HWND window = CreateWindow("TarnDemo", "Platform demonstration", WS_OVERLAPPEDWINDOW | WS_VSCROLL,
                             CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, 0, 0, instance, 0);
  ShowWindow(window, show);
  UpdateWindow(window);
  HACCEL accelerators = LoadAccelerators(instance, "KVXAccel");
  MSG message;
  while (GetMessage(&message, 0, 0, 0)) {
    if (TranslateAccelerator(window, accelerators, &message)) continue;
    TranslateMessage(&message);
    DispatchMessage(&message);
  }
  return int(message.wParam);
}

}  // namespace

int main(int argc, char** argv) { return RunProgram(argc, argv, resources::Program(), DemoMain); }
