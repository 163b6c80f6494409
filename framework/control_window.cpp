// The window of a control that is active in a window of its own: a child of the container's window,
// served by this window procedure, which draws through OnDraw.
#include "framework/ole_control.h"

namespace jk {
namespace {

constexpr wchar_t kWindowClass[] = L"JkOleControlWindow";

HINSTANCE CodeInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&CodeInstance), &module);
  return module;
}

}  // namespace

LRESULT CALLBACK ControlWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* control = reinterpret_cast<COleControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (control && control->window_ == window) return control->WindowMessage(msg, wParam, lParam);
  return DefWindowProcW(window, msg, wParam, lParam);
}

LRESULT COleControl::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window_, &paint);
      if (dc) {
        RECT client;
        GetClientRect(window_, &client);
        OnDraw(dc, client, paint.rcPaint);
      }
      EndPaint(window_, &paint);
      return 0;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, msg, wParam, lParam);
}

bool COleControl::CreateControlWindow(HWND parent, const RECT& position) {
  HINSTANCE instance = CodeInstance();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  if (!GetClassInfoExW(instance, kWindowClass, &windowClass)) {
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = ControlWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  }
  // Messages of the creation itself go to the default procedure; the control serves the rest.
  window_ = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_CLIPSIBLINGS, position.left, position.top,
                            position.right - position.left, position.bottom - position.top, parent, nullptr,
                            instance, this);
  if (!window_) return false;
  ShowWindow(window_, SW_SHOWNA);
  return true;
}

void COleControl::DestroyControlWindow() {
  if (!window_) return;
  HWND window = window_;
  DestroyWindow(window);
  window_ = nullptr;
}

}  // namespace jk
