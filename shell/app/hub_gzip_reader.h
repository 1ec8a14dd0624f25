// Decodes a gzip response body piece by piece as it arrives, member after member.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

typedef struct _GConverter GConverter;

namespace nimbra::app {

class GzipReader {
 public:
  GzipReader();
  ~GzipReader();
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Appends the decoded bytes of `data` to `out` until `out` holds `limit` bytes. A body may be a
  // series of gzip members; anything else, also after the last member, is a corrupt stream: then
  // returns false with the reason in `error`.
  bool feed(std::string_view data, std::string& out, std::size_t limit, std::string& error);

  // True when bytes came in but the stream did not end with a whole member.
  bool cut_short() const { return fed_ && !member_done_; }

 private:
  GConverter* converter_;
  bool fed_ = false;
  bool member_done_ = false;
};

}  // namespace nimbra::app
