// The application's one window, "main": the embedded page in a web view, the desktop page
// script, the navigation guard, and files dropped on the page left to the page.
#pragma once

#include <optional>
#include <string>

#include "framework/application.h"
#include "framework/window.h"

namespace nimbra::app {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kAppEntry = "index.html";
inline constexpr framework::Size kMainWindowSize{1440, 900};
inline constexpr framework::Size kMainWindowMinimumSize{960, 600};
inline constexpr framework::Rgba kMainWindowBackground{0x1C, 0x1C, 0x1E, 0xFF};

// Shown when the page's process ends again right after the page was loaded anew.
inline const framework::CrashMessage kPageCrashMessage{
    .title = "Nimbra LUT Generator – Fehler",
    .text = "Die Seite ist wiederholt abgestürzt.",
    .details = "Sie wurde neu geladen und kurz darauf erneut beendet. Bitte schließe das Fenster und "
               "starte den Nimbra LUT Generator neu.",
};

// The setup step: creates window "main"; the error of its creation, unchanged, otherwise nothing.
std::optional<std::string> setup_main_window(const framework::AppHandle& app);

}  // namespace nimbra::app
