// RawClient: one loopback connection for tests that play a misbehaving client: requests
// sent in pieces, slowly, without end, or far too long. Every wait has a limit.
//
// Threading: one object per thread at a time.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace seo5::testing {

class RawClient {
 public:
  // Connects to 127.0.0.1:`port`; throws std::runtime_error when it cannot.
  explicit RawClient(int port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // Sends every byte; false once the peer takes no more within `limit` (closed, reset,
  // or not reading).
  bool Send(std::string_view bytes,
            std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
  // Reads until the peer closes the connection; false when it is still open after
  // `limit`. What arrived meanwhile is kept in `received`.
  bool WaitForClose(std::chrono::milliseconds limit, std::string* received = nullptr);

 private:
  int fd_ = -1;
};

}  // namespace seo5::testing
