// The desktop page script that the main window injects into every document of its main frame.
#pragma once

#include <string>

namespace nimbra::app {

/// The script's text, with the hub origin written in (HUB_PREFIX without its final "/").
const std::string& desktop_page_script();

}  // namespace nimbra::app
