// Zoom of a window's web view as desktop browsers offer it: Ctrl with the mouse wheel, Ctrl++ /
// Ctrl+= and Ctrl+- (on the keypad too) step through the common levels, Ctrl+0 goes back to 100 %.
// The page sees the level as the ratio of its window's outer to inner width.
#pragma once

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace nimbra::framework {

// The steps, as factors: 25 % to 500 %, the levels browsers and the page's zoom overlay know.
inline constexpr double kZoomLevels[] = {0.25, 0.33, 0.5, 0.63, 0.67, 0.75, 0.8, 0.85, 0.9, 1.0,
                                         1.1,  1.15, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};

// The next level above (`steps` > 0) or below (`steps` < 0) `current`, held at the ends.
double next_zoom_level(double current, int steps);

// Binds the keys to `window` and the wheel to `view`.
void attach_zoom_controls(GtkWidget* window, WebKitWebView* view);

}  // namespace nimbra::framework
