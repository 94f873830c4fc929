// Signing with the minisign tool (Debian's "minisign" package), as a publisher signs a
// release: the sandbox's update host signs its information file this way, and tests sign
// their own texts in both of minisign's forms.
//
// The sandbox's test keys live in sandbox/keys: "update.key" / "update.pub" (the key the
// client is built to trust by default) and "other.key" / "other.pub" (a stranger's key).
// They are unencrypted, for tests only.
//
// Threading: any thread; each call runs one minisign process in a folder of its own.
#pragma once

#include <string>

namespace seo5::sandbox {

enum class MinisignForm { kPrehashed, kLegacy };

// The signature file that `minisign -S` writes for `text` with the secret key file
// `secret_key`, with `trusted_comment`. Throws std::runtime_error when minisign cannot
// be run or fails.
std::string MinisignSign(const std::string& secret_key, const std::string& text,
                         const std::string& trusted_comment,
                         MinisignForm form = MinisignForm::kPrehashed);

// The folder of the sandbox's test keys, fixed by the build.
std::string SandboxKeyDir();
// The base64 line ("RW...") of the public key `name` ("update", "other") in that folder,
// as the client is given a key; empty when it cannot be read.
std::string SandboxPublicKey(const std::string& name);

}  // namespace seo5::sandbox
