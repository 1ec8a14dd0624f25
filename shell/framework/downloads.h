// Downloads that lose nothing and never fail silently: every finished download lands in the
// user's download folder under its suggested name, or under "name (1).ext", "name (2).ext", …
// when that name is taken; one that cannot be saved, or that WebKit drops unfinished, is named in
// an error message over its window (while that window is open). Either way the outcome is kept
// for the page that started the download (DownloadOutcomes).
#pragma once

#include <filesystem>
#include <string>

#include "framework/download_names.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace nimbra::framework {

class DownloadOutcomes;

// The XDG download folder, or ~/Downloads (created when missing) where none is configured.
std::filesystem::path download_folder();

// Why a file could not be saved in `folder`, as one German sentence for the user.
std::string save_failure_reason(int error, const std::filesystem::path& folder);

// The message's title, and its first line for the file `name`.
inline constexpr const char* kSaveFailureTitle = "Download fehlgeschlagen";
std::string save_failure_text(const std::string& name);

// Handles every download of the web context this way. A download is written to an unnamed file
// first (see PartialFile), so a failed or interrupted one leaves nothing in the folder. How each
// one ended goes to `outcomes`, which must outlive the context.
void attach_download_handling(WebKitWebContext* context, DownloadOutcomes& outcomes);

}  // namespace nimbra::framework
