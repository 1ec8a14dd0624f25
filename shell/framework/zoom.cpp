/*
 * Ctrl with the keys on the window and Ctrl with the wheel on the web view move the view's zoom
 * level through kZoomLevels, and Ctrl+0 sets 1.0 directly. Both handlers read the current level
 * from the view and write the next one back through next_zoom_level, so they share no state except
 * the view itself. attach_zoom_controls connects them and gives the scroll handler a heap
 * WheelState of its own. That state carries leftover smooth-scroll fractions between events and is
 * deleted when the signal closure goes away. A handler returns TRUE only when it has acted, so any
 * other key reaches the page.
 */
#include "framework/zoom.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace nimbra::framework {
namespace {

// A level that differs by less than this counts as the same step.
constexpr double kSameLevel = 0.005;

// The step starts from the view's live level, so a level set elsewhere and lying off the table,
// such as 1.07, moves one step up to 1.1.
void zoom_by(WebKitWebView* view, int steps) {
  webkit_web_view_set_zoom_level(view, next_zoom_level(webkit_web_view_get_zoom_level(view), steps));
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  // Shift is left out: on many layouts "+" itself needs it.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK;
  // Only Ctrl alone passes once Shift is masked out. Ctrl+Alt, or a key without Ctrl, returns
  // FALSE and goes on to the page.
  if (modifiers != GDK_CONTROL_MASK) return FALSE;
  // Both "+" and "=" zoom in, so the key works whether or not the layout needs Shift for "+".
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      zoom_by(view, 1);
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      zoom_by(view, -1);
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:  // keypad 0 with Num Lock off
      webkit_web_view_set_zoom_level(view, 1.0);
      return TRUE;
    default:
      return FALSE;
  }
}

// Smooth wheels and touchpads report fractions of a notch: one step per whole notch.
struct WheelState {
  // Keeps the sign of the fraction not yet turned into a notch, across events.
  double pending = 0;
};

gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer data) {
  // Shift is not masked out here, so Ctrl+Shift with the wheel falls through to the view's normal
  // scrolling.
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
  auto* wheel = static_cast<WheelState*>(data);
  auto* view = WEBKIT_WEB_VIEW(widget);
  if (event->direction == GDK_SCROLL_UP) {
    zoom_by(view, 1);
  } else if (event->direction == GDK_SCROLL_DOWN) {
    zoom_by(view, -1);
  } else if (event->direction == GDK_SCROLL_SMOOTH) {
    // Positive delta_y means downward, hence the negated step count. For example, deltas of 0.4
    // three times leave pending at 0.4, then 0.8, then 1.2; trunc gives 1 notch, which zooms out
    // one step and leaves about 0.2.
    wheel->pending += event->delta_y;
    // trunc rounds toward zero, so -1.3 gives -1 notch and keeps -0.3, the same on both sides.
    const int notches = static_cast<int>(std::trunc(wheel->pending));
    wheel->pending -= notches;
    if (notches != 0) zoom_by(view, -notches);
  }
  // Horizontal and other directions are swallowed too, without a zoom.
  return TRUE;  // Ctrl with the wheel never scrolls the page
}

}  // namespace

// Each step searches the table again. Up from 1.0, the first level above 1.005 is 1.1. A current
// of 1.003 is treated as 1.0, so it also goes to 1.1 rather than to 1.0. At the top end there is
// nothing above, so the result is the last level, 5.0.
double next_zoom_level(double current, int steps) {
  double level = current;
  for (; steps > 0; --steps) {
    const auto* above = std::find_if(std::begin(kZoomLevels), std::end(kZoomLevels),
                                     [&](double l) { return l > level + kSameLevel; });
    level = above == std::end(kZoomLevels) ? std::end(kZoomLevels)[-1] : *above;
  }
  // Scans from the top down. Down from 1.0, the first level below 0.995 is 0.9. Below 0.25 nothing
  // is found and the result stays at the first level.
  for (; steps < 0; ++steps) {
    const auto below = std::find_if(std::rbegin(kZoomLevels), std::rend(kZoomLevels),
                                    [&](double l) { return l < level - kSameLevel; });
    level = below == std::rend(kZoomLevels) ? kZoomLevels[0] : *below;
  }
  // With steps 0 both loops are skipped and current comes back unchanged, even when it lies off
  // the table.
  return level;
}

void attach_zoom_controls(GtkWidget* window, WebKitWebView* view) {
  // The key handler receives the view as its data. Keys are caught on the window, so they work
  // wherever focus lies inside it.
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), view);
  // Without these masks the view would not deliver the scroll events, including smooth deltas, to
  // the handler.
  gtk_widget_add_events(GTK_WIDGET(view), GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  // Each attach creates its own WheelState. The destroy notify deletes it when the handler's
  // closure is released.
  g_signal_connect_data(view, "scroll-event", G_CALLBACK(on_scroll), new WheelState(),
                        +[](gpointer data, GClosure*) { delete static_cast<WheelState*>(data); }, GConnectFlags(0));
}

}  // namespace nimbra::framework
