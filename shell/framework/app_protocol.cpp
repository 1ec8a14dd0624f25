/*
 * Answers requests on the app scheme: checks the URI is the app origin, serves dropped files from
 * disk under the drop path prefix, and serves everything else from the embedded assets with a
 * content type. register_app_protocol installs on_request with the Application as its data, so
 * every request is served against that one application. Each request ends either in finish or in
 * finish_with_error.
 */
#include "framework/app_protocol.h"

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "framework/application.h"
#include "framework/asset_serving.h"
#include "framework/file_drops.h"

namespace nimbra::framework {
namespace {

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
  // Every failure reaches the page as a not-found I/O error, whatever the message says.
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, const std::string& type) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // Successful answers always carry status 200; only the content type and body differ.
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// A dropped file is streamed from disk, so a huge one does not hold up the window.
void serve_dropped_file(WebKitURISchemeRequest* request, Application& app, std::string_view path) {
  // A path that claim does not yield is answered as not found.
  const std::optional<DroppedFile> dropped = app.file_drops().claim(path);
  if (!dropped) return finish_with_error(request, "no such dropped file");
  GFile* file = g_file_new_for_path(dropped->path.c_str());
  GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
  g_object_unref(file);
  if (!stream) return finish_with_error(request, "the dropped file cannot be read");
  finish(request, G_INPUT_STREAM(stream), static_cast<gint64>(dropped->size),
         dropped->mime_type.empty() ? "application/octet-stream" : dropped->mime_type);
  g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<Application*>(data);
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const std::string_view prefix = std::string_view(kAppOrigin);
  // Only the app host exists; anything else under the scheme is unknown.
  if (!uri.starts_with(prefix) || (uri.size() > prefix.size() && uri[prefix.size()] != '/' &&
                                   uri[prefix.size()] != '?' && uri[prefix.size()] != '#'))
    return finish_with_error(request, "unknown host");
  // The target still carries its query and fragment; asset lookup strips them itself.
  const std::string_view target = request_target_of_url(uri);
  if (target.starts_with(kDropPathPrefix)) return serve_dropped_file(request, app, target);

  std::optional<ServedAsset> asset = serve_asset(*app.context().assets, target);
  if (!asset) return finish_with_error(request, "asset not found");
  // The bytes move into the stream, which frees them when WebKit has read it.
  auto* body = new std::vector<unsigned char>(std::move(asset->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             +[](gpointer owned) { delete static_cast<std::vector<unsigned char>*>(owned); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The size is taken from the GBytes, which covers exactly the moved asset body.
  finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), std::string(asset->content_type));
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_app_protocol(Application& app) {
  WebKitWebContext* context = app.web_context();
  // The Application pointer is the handler's data with no destroy function, so the scheme does not
  // free it.
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), on_request, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marked secure and CORS-enabled under the same scheme name the handler was registered with.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
  // Asset setup runs last, once the scheme and its security flags are in place.
  app.context().assets->setup(app);
}

}  // namespace nimbra::framework
