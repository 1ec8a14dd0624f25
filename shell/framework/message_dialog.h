// A native error message over a window: modal to it, and the main loop keeps running while it
// is open (it closes itself when answered).
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace nimbra::framework {

// `parent` is any widget of the window (or nullptr). Returns the dialog's window.
GtkWidget* show_error_message(GtkWidget* parent, const std::string& title, const std::string& text,
                              const std::string& details);

}  // namespace nimbra::framework
