#include "framework/downloads.h"

#include <cerrno>
#include <optional>

#include <webkit2/webkit2.h>

#include "framework/download_outcomes.h"
#include "framework/message_dialog.h"
#include "framework/partial_file.h"

namespace nimbra::framework {
namespace {

// Said when WebKit drops a download without finishing it, as it does when its network process ends.
constexpr const char* kBrokenOffReason = "Die Übertragung brach vorzeitig ab.";

struct DownloadState {
  DownloadOutcomes* outcomes;
  std::string address;  // what was downloaded
  GWeakRef view;        // the web view that started it, while it exists
  std::filesystem::path folder;
  std::string name;
  std::optional<PartialFile> file;
  std::optional<std::string> failure;  // why it could not be saved
  bool settled = false;                // its outcome is told

  ~DownloadState() { g_weak_ref_clear(&view); }
};

// Shows why the download could not be saved over the window that started it, unless that window
// is gone or going (as when the app closes): a message then reaches nobody.
void show_failure(DownloadState& state, const std::string& text) {
  auto* view = static_cast<GtkWidget*>(g_weak_ref_get(&state.view));
  if (!view) return;
  GtkWidget* top = gtk_widget_get_toplevel(view);
  if (GTK_IS_WINDOW(top) && !gtk_widget_in_destruction(top)) {
    show_error_message(view, kSaveFailureTitle, text, *state.failure);
  }
  g_object_unref(view);
}

// Tells the user (when it failed) and the page how the download ended. One that ended without a
// file (also one cancelled without a message) was not saved.
void tell_outcome(DownloadState& state, DownloadOutcome outcome) {
  if (!outcome.saved) outcome.message = save_failure_text(state.name);
  if (state.failure) show_failure(state, outcome.message);
  state.settled = true;
  state.outcomes->settle(state.address, std::move(outcome));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  state->folder = download_folder();
  state->name = safe_file_name(suggested ? suggested : "");
  // WebKit writes downloads of page data (blob: addresses, so every export) straight into the
  // destination; downloads from the network go to "<destination>.wkdownload" first, which needs a
  // destination with a real name.
  const bool written_in_place = g_str_has_prefix(state->address.c_str(), "blob:");
  auto created = PartialFile::create(state->folder, written_in_place);
  if (const int* error = std::get_if<int>(&created)) {
    state->failure = save_failure_reason(*error, state->folder);
    webkit_download_cancel(download);
    return TRUE;
  }
  state->file.emplace(std::move(std::get<PartialFile>(created)));
  // The partial file exists already: WebKit writes into it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, state->file->path().c_str());
  return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  state->file.reset();
  if (state->failure || g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
  state->failure = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION)
                       ? "Die Datei ließ sich nicht in den Ordner „" + state->folder.string() + "“ schreiben."
                       : std::string("Die Daten kamen nicht vollständig an.");
}

void on_finished(WebKitDownload*, gpointer data) {
  auto* state = static_cast<DownloadState*>(data);
  DownloadOutcome outcome;
  if (state->file && !state->failure) {
    auto published = state->file->publish(state->name);
    if (const int* error = std::get_if<int>(&published)) {
      state->failure = save_failure_reason(*error, state->folder);
    } else {
      outcome = {.saved = true, .file_name = std::get<std::filesystem::path>(published).filename().string()};
    }
  }
  state->file.reset();
  tell_outcome(*state, std::move(outcome));
}

// WebKit lets go of a download once it has ended, and also when it drops one that never will
// (its network process ended mid-way): then neither "failed" nor "finished" came. Such a download
// was not saved, and nothing of it stays in the folder. The user and the page are told from the
// main loop, outside WebKit's own teardown.
void on_released(gpointer data, GClosure*) {
  auto* state = static_cast<DownloadState*>(data);
  if (state->settled) {
    delete state;
    return;
  }
  state->file.reset();
  state->failure = kBrokenOffReason;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        tell_outcome(*static_cast<DownloadState*>(data), {});
        return G_SOURCE_REMOVE;
      },
      state, +[](gpointer data) { delete static_cast<DownloadState*>(data); });
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  auto* state = new DownloadState{.outcomes = static_cast<DownloadOutcomes*>(data), .address = uri ? uri : ""};
  g_weak_ref_init(&state->view, webkit_download_get_web_view(download));
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
  g_signal_connect_data(download, "finished", G_CALLBACK(on_finished), state, on_released, GConnectFlags(0));
}

}  // namespace

std::filesystem::path download_folder() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::filesystem::path folder =
      configured ? std::filesystem::path(configured) : std::filesystem::path(g_get_home_dir()) / "Downloads";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

std::string save_failure_text(const std::string& name) {
  // A download dropped before it was offered a destination never had a name.
  if (name.empty()) return "Die Datei konnte nicht gespeichert werden.";
  return "„" + name + "“ konnte nicht gespeichert werden.";
}

std::string save_failure_reason(int error, const std::filesystem::path& folder) {
  const std::string quoted = "„" + folder.string() + "“";
  switch (error) {
    case EACCES:
    case EPERM: return "In den Ordner " + quoted + " darf nicht geschrieben werden.";
    case EROFS: return "Der Ordner " + quoted + " liegt auf einem schreibgeschützten Datenträger.";
    case ENOSPC:
    case EDQUOT: return "Auf dem Datenträger ist nicht mehr genug Platz frei.";
    case ENOENT:
    case ENOTDIR: return "Den Ordner " + quoted + " gibt es nicht.";
    case ENAMETOOLONG: return "Der Dateiname ist zu lang.";
    case EEXIST: return "Im Ordner " + quoted + " ist kein freier Dateiname mehr übrig.";
    default: return std::string("Das System meldet: ") + g_strerror(error) + ".";
  }
}

void attach_download_handling(WebKitWebContext* context, DownloadOutcomes& outcomes) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &outcomes);
}

}  // namespace nimbra::framework
