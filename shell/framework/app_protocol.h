// The app-asset protocol: the app origin (nimbra://app.localhost) answered from the application's
// embedded assets, plus the one-time addresses of dropped files.
#pragma once

namespace nimbra::framework {

class Application;

void register_app_protocol(Application& app);

}  // namespace nimbra::framework
