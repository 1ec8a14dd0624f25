/*
 * Decodes gzip with GIO's zlib decompressor across several feed calls. member_done_ survives
 * between calls, so bytes after a finished member reset the converter for the next member, and
 * cut_short uses it with fed_ to tell a stream that stopped inside a member.
 */
#include "app/hub_gzip_reader.h"

#include <algorithm>

#include <gio/gio.h>

namespace nimbra::app {

GzipReader::GzipReader() : converter_(G_CONVERTER(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP))) {}

GzipReader::~GzipReader() { g_object_unref(converter_); }

bool GzipReader::feed(std::string_view data, std::string& out, std::size_t limit, std::string& error) {
  fed_ = fed_ || !data.empty();
  char buffer[1 << 16];
  while (out.size() < limit) {
    if (member_done_) {
      if (data.empty()) break;
      // More bytes after a whole member: they must be the next member, which the decoder checks
      // from its header on.
      g_converter_reset(converter_);
      member_done_ = false;
    }
    gsize read = 0;
    gsize written = 0;
    GError* failure = nullptr;
    const GConverterResult result = g_converter_convert(converter_, data.data(), data.size(), buffer, sizeof buffer,
                                                        G_CONVERTER_NO_FLAGS, &read, &written, &failure);
    // A partial-input error only means the converter needs bytes not yet fed; it counts as success
    // here, and cut_short reports it if nothing more arrives.
    if (result == G_CONVERTER_ERROR) {
      const bool wants_more = g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT);
      if (!wants_more) error = std::string("corrupt gzip stream: ") + failure->message;
      g_error_free(failure);
      return wants_more;
    }
    data.remove_prefix(read);
    // Output past `limit` is dropped, so `out` never grows beyond it.
    out.append(buffer, std::min<std::size_t>(written, limit - out.size()));
    member_done_ = result == G_CONVERTER_FINISHED;
    // No input left and nothing written: the loop stops instead of calling the converter again
    // without progress.
    if (!member_done_ && data.empty() && written == 0) break;
  }
  return true;
}

}  // namespace nimbra::app
