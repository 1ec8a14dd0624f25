/*
 * Maps a request URL on the app origin to an embedded asset and a content type. The target is cut
 * to its path, percent-decoded, made valid UTF-8 and reduced to a key of non-empty components;
 * serve_asset then tries the key, the key with ".html", the key's index.html and finally the root
 * index.html. The content type comes from the body's leading bytes when they match a known
 * signature or HTML opening, otherwise from the requested key's extension, defaulting to
 * text/html.
 */
#include "framework/asset_serving.h"

#include <array>
#include <cstdint>

namespace nimbra::framework {
namespace {

// Returns the digit value of a hex character in either letter case, or -1 for anything else.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the UTF-8 sequence led by `lead`, and the range its second byte must lie in
// (the Unicode standard's table of well-formed byte sequences).
struct Utf8Lead {
  int length;
  unsigned char second_low, second_high;
};

Utf8Lead utf8_lead(unsigned char lead) {
  // Bytes 0x80–0xC1 and 0xF5–0xFF lead no sequence and get length 0, so each is replaced on its
  // own.
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// The query and fragment cut off, then one trailing "/".
std::string_view bare_path(std::string_view target) {
  // "/docs/?x=1#top" becomes "/docs/" and then "/docs"; only one trailing slash is removed.
  target = target.substr(0, target.find_first_of("?#"));
  if (!target.empty() && target.back() == '/') target.remove_suffix(1);
  return target;
}

struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
  // When set, the body must hold it at offset 0 as well as the signature bytes at their offset.
  std::string_view container = {};  // what a RIFF file also carries at its start
};

using namespace std::string_view_literals;

// File signatures as published in the common lists of magic numbers, checked in this order.
constexpr std::array kSignatures = {
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{8, "WEBP"sv, "image/webp", "RIFF"sv},
    Signature{0, "II*\0"sv, "image/tiff"},
    Signature{0, "MM\0*"sv, "image/tiff"},
    Signature{0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    Signature{0, "BM"sv, "image/bmp"},
    Signature{0, "wOFF"sv, "application/font-woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\0\1\0\0\0"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "PK\3\4"sv, "application/zip"},
    Signature{0, "\x1F\x8B"sv, "application/gzip"},
    Signature{0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    Signature{0,
              "\xFD"
              "7zXZ\0"sv,
              "application/x-xz"},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Signature{0, "\0asm"sv, "application/wasm"},
    Signature{4, "ftyp"sv, "video/mp4"},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{8, "WAVE"sv, "audio/x-wav", "RIFF"sv},
    Signature{0, "MThd"sv, "audio/midi"},
    Signature{0, "\xEF\xBB\xBF"sv, "text/plain"},
    Signature{0, "\xFE\xFF"sv, "text/plain"},
    Signature{0, "\xFF\xFE"sv, "text/plain"},
};

// Markup that opens an HTML document, after optional white space, letter case ignored, each
// followed by a blank or ">".
constexpr std::array kHtmlOpenings = {
    "<!doctype html"sv, "<html"sv, "<head"sv,  "<script"sv, "<iframe"sv, "<h1"sv,   "<div"sv, "<font"sv,
    "<table"sv,         "<a"sv,    "<style"sv, "<title"sv,  "<b"sv,      "<body"sv, "<br"sv,  "<p"sv,
    "<!--"sv,
};

bool starts_with_at(std::span<const unsigned char> body, std::size_t offset, std::string_view bytes) {
  // The length check comes first so that body[offset + i] stays in range for every i.
  if (body.size() < offset + bytes.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (body[offset + i] != static_cast<unsigned char>(bytes[i])) return false;
  }
  return true;
}

bool looks_like_html(std::span<const unsigned char> body) {
  std::size_t start = 0;
  // Leading blanks, tabs, line breaks and form feeds are skipped before matching.
  while (start < body.size() && (body[start] == ' ' || body[start] == '\t' || body[start] == '\n' ||
                                 body[start] == '\r' || body[start] == '\f')) {
    ++start;
  }
  for (std::string_view opening : kHtmlOpenings) {
    const std::size_t end = start + opening.size();
    // The body must hold one byte past the opening, since that byte must be a blank or ">"; "<p>"
    // matches, "<p" alone does not, and "<pre>" fails the "<p" entry because 'r' follows.
    if (body.size() <= end) continue;
    bool same = true;
    for (std::size_t i = 0; i < opening.size() && same; ++i) {
      unsigned char c = body[start + i];
      // Only the body is lowered; the openings are all written in lower case.
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
      same = c == static_cast<unsigned char>(opening[i]);
    }
    if (same && (body[end] == ' ' || body[end] == '>')) return true;
  }
  return false;
}

}  // namespace

std::string_view request_target_of_url(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  // Without "://" the whole input is taken as the target.
  if (scheme_end == std::string_view::npos) return url;
  const std::size_t authority = scheme_end + 3;
  const std::size_t target = url.find_first_of("/?#", authority);
  return target == std::string_view::npos ? std::string_view{} : url.substr(target);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two hex digits after the '%': "%2F" becomes '/', while "%zz" or a '%' within the last
    // two bytes is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    const Utf8Lead expected = utf8_lead(lead);
    std::size_t end = i + 1;
    bool complete = expected.length > 0;
    // The first continuation byte uses the lead's own range, later ones the plain 0x80–0xBF; E0
    // followed by 80 fails at the second byte because E0 requires A0–BF.
    for (int k = 1; complete && k < expected.length; ++k) {
      const unsigned char low = k == 1 ? expected.second_low : 0x80;
      const unsigned char high = k == 1 ? expected.second_high : 0xBF;
      complete = end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= low &&
                 static_cast<unsigned char>(bytes[end]) <= high;
      if (complete) ++end;
    }
    if (complete) {
      out.append(bytes.substr(i, end - i));
    } else {
      out.append(kReplacement);  // the maximal invalid subpart goes; the byte that broke it stays
    }
    // For E0 80 this emits one replacement for E0, then the next pass sees 80 as a lead of length
    // 0 and replaces it as well.
    i = end;
  }
  return out;
}

std::string asset_key_for_request(std::string_view request_target) {
  // Decoding happens before splitting, so "/a%2Fb" is split like "/a/b".
  const std::string path = utf8_lossy(percent_decode(bare_path(request_target)));
  // Both an empty target and "/" reach here as empty, so either serves index.html.
  if (path.empty()) return "/index.html";

  std::string key;
  std::string_view rest = path;
  // Empty and "." components are dropped, so "/a//./b" gives "/a/b"; a path made only of such
  // components, like "/.", yields "/".
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (component.empty() || component == ".") continue;
    key += '/';
    key += component;
  }
  return key.empty() ? "/" : key;
}

std::optional<std::string_view> content_type_by_signature(std::span<const unsigned char> body) {
  for (const Signature& signature : kSignatures) {
    // Signatures are tried in table order and the first match wins; HTML and XML openings are
    // tried only when none matches.
    if (starts_with_at(body, signature.offset, signature.bytes) && starts_with_at(body, 0, signature.container)) {
      return signature.type;
    }
  }
  if (looks_like_html(body)) return "text/html";
  if (starts_with_at(body, 0, "<?xml")) return "text/xml";
  return std::nullopt;
}

std::string_view content_type_by_extension(std::string_view requested_key) {
  // The last dot anywhere in the key is used, so "/v1.2/page" yields extension "2/page", which
  // matches no row and gives text/html.
  const std::size_t dot = requested_key.rfind('.');
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : requested_key.substr(dot + 1);
  struct Row {
    std::string_view extension, type;
  };
  static constexpr std::array kExtensions = {
      Row{"css", "text/css"},
      Row{"less", "text/css"},
      Row{"sass", "text/css"},
      Row{"styl", "text/css"},
      Row{"csv", "text/csv"},
      Row{"html", "text/html"},
      Row{"ico", "image/vnd.microsoft.icon"},
      Row{"js", "text/javascript"},
      Row{"mjs", "text/javascript"},
      Row{"json", "application/json"},
      Row{"jsonld", "application/ld+json"},
      Row{"mp4", "video/mp4"},
      Row{"bin", "application/octet-stream"},
      Row{"rtf", "application/rtf"},
      Row{"svg", "image/svg+xml"},
      Row{"txt", "text/plain"},
  };
  if (dot != std::string_view::npos) {
    for (const Row& row : kExtensions) {
      if (row.extension == extension) return row.type;
    }
  }
  // A key with no dot or an unlisted extension is served as text/html.
  return "text/html";
}

std::string_view content_type_for(std::string_view requested_key, std::span<const unsigned char> body) {
  // SVG skips sniffing, so its markup is not reported as XML or HTML; for other keys a text/plain
  // result from a byte-order mark also falls through to the extension.
  if (!requested_key.ends_with(".svg")) {
    const std::optional<std::string_view> sniffed = content_type_by_signature(body);
    if (sniffed && *sniffed != "text/plain") return *sniffed;
  }
  return content_type_by_extension(requested_key);
}

std::optional<ServedAsset> serve_asset(const Assets& assets, std::string_view request_target) {
  const std::string key = asset_key_for_request(request_target);
  // Candidates are tried in order, and the last makes every unknown path fall back to the root:
  // "/settings" with no such asset serves "/index.html".
  const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
  for (const std::string& candidate : candidates) {
    std::optional<std::vector<unsigned char>> body = assets.get(candidate);
    if (!body) continue;
    // The type is judged by the requested key rather than the candidate found, so "/docs" served
    // from "/docs.html" relies on sniffing or the no-dot default.
    const std::string_view type = content_type_for(key, *body);
    return ServedAsset{candidate, std::move(*body), type};
  }
  return std::nullopt;
}

}  // namespace nimbra::framework
