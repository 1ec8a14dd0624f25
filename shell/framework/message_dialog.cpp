/*
 * Builds a GTK error dialog with a Close button over the toplevel window of the given widget, then
 * shows it without blocking. The dialog destroys itself on any response.
 */
#include "framework/message_dialog.h"

#include <gtk/gtk.h>

namespace nimbra::framework {

GtkWidget* show_error_message(GtkWidget* parent, const std::string& title, const std::string& text,
                              const std::string& details) {
  GtkWidget* top = parent ? gtk_widget_get_toplevel(parent) : nullptr;
  // A widget not yet inside a window has a non-window toplevel, so the dialog then gets no parent.
  GtkWindow* window = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", text.c_str());
  // Both texts go through "%s", so percent signs in file names are shown as written rather than
  // read as format directives.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", details.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Not gtk_dialog_run: the window's page and the downloads go on while the message is shown.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
  return dialog;
}

}  // namespace nimbra::framework
