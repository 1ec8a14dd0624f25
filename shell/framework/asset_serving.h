// How the app-asset protocol answers a request of the app origin from the application's assets.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets.h"

namespace nimbra::framework {

struct ServedAsset {
  std::string key;                  // the table entry that answered
  std::vector<unsigned char> body;  // decompressed, owned by the response
  std::string_view content_type;
};

// The path, query and fragment of a URL ("scheme://host/path?q#f" gives "/path?q#f"; a text
// without "://" is taken as that part already).
std::string_view request_target_of_url(std::string_view url);

// The asset key of a request target: query and fragment cut, one trailing "/" removed,
// percent-decoded and read as UTF-8 (invalid sequences replaced), "/index.html" for the empty path,
// and its components joined behind one leading "/".
std::string asset_key_for_request(std::string_view request_target);

// Percent-decoding: "%" with two hexadecimal digits becomes that byte; any other "%" stays.
std::string percent_decode(std::string_view text);

// Reads bytes as UTF-8, replacing each maximal invalid subsequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The content type of an answer: by the content's file signature first (unless the requested key
// ends in ".svg", and never "text/plain"), then by the key's extension, "text/html" otherwise.
std::string_view content_type_for(std::string_view requested_key, std::span<const unsigned char> body);

// The signature table alone: the type of the first matching signature, or nothing.
std::optional<std::string_view> content_type_by_signature(std::span<const unsigned char> body);

// The extension table alone.
std::string_view content_type_by_extension(std::string_view requested_key);

// Answers one request: the key itself, then with ".html", then with "/index.html", then
// "/index.html"; the first entry that is present and decompresses answers. Nothing only when even
// "/index.html" fails.
std::optional<ServedAsset> serve_asset(const Assets& assets, std::string_view request_target);

}  // namespace nimbra::framework
