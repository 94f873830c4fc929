// GbkText: text that is GBK bytes, where it crosses from one layer to another (the
// dialogs, the console's page, the service calls), so that the encoding is in the type
// and not only in a comment.
//
// Construction is explicit: whoever hands text across says that it is GBK, and a UTF-8
// string (a log line, an error from a library) cannot slip across by accident. The
// receiver reads the bytes back with `.bytes`. Inside a layer text stays std::string;
// only the signatures between layers carry this type. Literals of the source code come
// in through Gbk() (gbk.h): GbkText(Gbk("提示")).
//
// Threading: a plain value; one object on one thread at a time, copies anywhere.
#pragma once

#include <string>
#include <utility>

namespace seo5 {

struct GbkText {
  GbkText() = default;
  explicit GbkText(std::string gbk) : bytes(std::move(gbk)) {}

  std::string bytes;

  bool empty() const { return bytes.empty(); }
  friend bool operator==(const GbkText&, const GbkText&) = default;
};

}  // namespace seo5
