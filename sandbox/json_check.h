// A strict JSON checker (RFC 8259) for the bodies that the test hooks pass through
// unparsed: the sandbox never reads inside them, it only has to be sure that what it
// stores and later pastes into its own JSON answers is one well-formed value.
//
// Pure functions, safe from any thread.
#pragma once

#include <string_view>

namespace seo5::sandbox {

enum class JsonKind { kInvalid, kObject, kArray, kScalar };

// The kind of the single JSON value that makes up `text` (blanks around it allowed), or
// kInvalid: bad syntax, trailing bytes, invalid UTF-8 inside strings, or nesting deeper
// than `max_depth`.
JsonKind CheckJson(std::string_view text, int max_depth = 64);

}  // namespace seo5::sandbox
