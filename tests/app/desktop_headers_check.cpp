// Built with Qt Core and QCoro alone, not through the desktop services'
// library: its public headers must not need Qt Gui or Qt Widgets, which
// stay inside it apart from the QWidget the window service hands out by
// pointer.

#include "platform/desktop/clipboard.h"
#include "platform/desktop/geometry.h"
#include "platform/desktop/hotkey_fallback.h"
#include "platform/desktop/hotkey_service.h"
#include "platform/desktop/key_repeat.h"
#include "platform/desktop/portal_hotkey_service.h"
#include "platform/desktop/qt_screen_service.h"
#include "platform/desktop/qt_tray_service.h"
#include "platform/desktop/screen_service.h"
#include "platform/desktop/single_instance.h"
#include "platform/desktop/tray_service.h"
#include "platform/desktop/window_service.h"
#include "platform/desktop/x11_hotkey_service.h"
#include "platform/desktop/x11_window_service.h"
