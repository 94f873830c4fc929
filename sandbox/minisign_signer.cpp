/*
 * Signs texts by running the external minisign program. MinisignSign writes the text into a fresh
 * temporary folder, runs minisign through Run with all output discarded, reads the signature file
 * back and removes the folder. The key folder is a constant set at build time, and
 * SandboxPublicKey reads the key line from a .pub file in it.
 */
#include "minisign_signer.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#ifndef SEO5_SANDBOX_KEY_DIR
#error "SEO5_SANDBOX_KEY_DIR (the folder of the sandbox's test keys) comes from the build"
#endif

namespace seo5::sandbox {
namespace {

// Runs `argv` with its outputs thrown away; its exit status, or -1.
int Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // Standard input, output and error go to /dev/null so that minisign can neither wait on input
    // nor write into the caller's output; if /dev/null cannot be opened, they are inherited.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(args[0], args.data());
    // _exit skips the parent's exit handlers in the child; 127 is the status MinisignSign reports
    // as minisign not being installed.
    _exit(127);
  }
  int status = 0;
  // Waits again when a signal interrupts the wait; any other failure gives -1, as does a child
  // killed by a signal.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string SandboxKeyDir() { return SEO5_SANDBOX_KEY_DIR; }

std::string SandboxPublicKey(const std::string& name) {
  std::ifstream in(SandboxKeyDir() + "/" + name + ".pub");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("RW", 0) == 0) return line;
  return "";
}

std::string MinisignSign(const std::string& secret_key, const std::string& text,
                         const std::string& trusted_comment, MinisignForm form) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the trailing XXXXXX in place, which is why the path is held in a mutable
  // string.
  std::string dir = (fs::temp_directory_path() / "seo5-sign-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("cannot make a folder to sign in");
  std::string file = dir + "/file", sig = dir + "/file.minisig";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // minisign reads it.
  std::ofstream(file, std::ios::binary) << text;
  std::vector<std::string> argv = {"minisign", "-S", "-s", secret_key, "-m", file, "-x", sig,
                                   "-t", trusted_comment};
  if (form == MinisignForm::kLegacy) argv.push_back("-l");
  int status = Run(argv);
  std::stringstream signature;
  // A missing signature file leaves the stream empty instead of throwing; the check below catches
  // that case.
  signature << std::ifstream(sig, std::ios::binary).rdbuf();
  std::error_code ignored;
  // The folder is removed before any throw, so a failure leaves no temporary files behind.
  fs::remove_all(dir, ignored);
  if (status != 0 || signature.str().empty())
    throw std::runtime_error(status == 127 ? "minisign is not installed (Debian: apt-get install minisign)"
                                           : "minisign could not sign with " + secret_key);
  return signature.str();
}

}  // namespace seo5::sandbox
