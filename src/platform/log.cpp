/*
 * Writes shortened, escaped diagnostic lines to one stream held in an atomic pointer, so any
 * thread may switch it or log.
 */
#include "platform/log.h"

#include <atomic>
#include <string>

#include "text/abridge.h"

namespace seo5 {
namespace {

std::atomic<std::FILE*> g_stream{nullptr};

}  // namespace

void SetLogStream(std::FILE* stream) { g_stream.store(stream); }

bool LogEnabled() { return g_stream.load() != nullptr; }

void Log(std::string_view line) {
  std::FILE* stream = g_stream.load();
  if (!stream) return;
  std::string text;
  // Cutting comes before escaping, so each CR or LF adds one character beyond kLogLineChars.
  for (char c : AbridgeUtf8(line, kLogLineChars)) {
    if (c == '\r')
      text += "\\r";
    else if (c == '\n')
      text += "\\n";
    else
      text += c;
  }
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace seo5
