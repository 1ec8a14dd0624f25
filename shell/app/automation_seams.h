// The automation build's only differences from the shipped program: WebKit's WebDriver may drive
// the main window (with "--automation"), and tests may point the hub at a local server with a
// test CA (NIMBRA_TEST_HUB_CONNECT_TO, NIMBRA_TEST_HUB_CA). The shipped executable has neither.
#pragma once

#include "framework/application.h"

namespace nimbra::app {

void apply_automation_seams(framework::ApplicationBuilder& builder, int argc, char** argv);

}  // namespace nimbra::app
