/* A drag source for the window tests: a small window that offers the given files as a URI list
 * when dragged, so that a pointer driven by xdotool can drop them on the app's window.
 * Usage: nimbra-test-drag-source X Y URI...
 * Prints "shown" once the window is on the screen, "action N" whenever the drop target's answer
 * changes the drag's action (0 refused, else the GdkDragAction taken) and "ended" when a drag is over. */
#include <stdio.h>
#include <stdlib.h>
#include <gtk/gtk.h>

static gchar **uris;

static void on_drag_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data, guint info,
                             guint time, gpointer user_data) {
  (void)widget, (void)context, (void)info, (void)time, (void)user_data;
  gtk_selection_data_set_uris(data, uris);
}

static void say(const char *line) {
  puts(line);
  fflush(stdout);
}

static gboolean on_map(GtkWidget *widget, GdkEvent *event, gpointer user_data) {
  (void)widget, (void)event, (void)user_data;
  say("shown");
  return FALSE;
}

static void on_action_changed(GdkDragContext *context, GdkDragAction action, gpointer user_data) {
  (void)context, (void)user_data;
  printf("action %d\n", (int)action);
  fflush(stdout);
}

static void on_drag_begin(GtkWidget *widget, GdkDragContext *context, gpointer user_data) {
  (void)widget, (void)user_data;
  g_signal_connect(context, "action-changed", G_CALLBACK(on_action_changed), NULL);
}

static void on_drag_end(GtkWidget *widget, GdkDragContext *context, gpointer user_data) {
  (void)widget, (void)context, (void)user_data;
  say("ended");
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) {
    fputs("usage: nimbra-test-drag-source X Y URI...\n", stderr);
    return 2;
  }
  uris = argv + 3;

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "nimbra-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 80);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));

  GtkWidget *handle = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(handle), gtk_label_new("Dateien"));
  static const GtkTargetEntry targets[] = {{(gchar *)"text/uri-list", 0, 0}};
  gtk_drag_source_set(handle, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(handle, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
  g_signal_connect(handle, "drag-begin", G_CALLBACK(on_drag_begin), NULL);
  g_signal_connect(handle, "drag-end", G_CALLBACK(on_drag_end), NULL);
  gtk_container_add(GTK_CONTAINER(window), handle);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
