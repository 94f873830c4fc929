#include "sandbox.h"

#include <stdexcept>

#include "console_site.h"
#include "listener.h"
#include "registration.h"
#include "test_hooks.h"

namespace seo5::sandbox {
namespace {

// The service pages take form bodies: an upload of the account-wide updater carries up
// to ten thousand ids and ranks, some hundreds of kilobytes once sealed (four hex digits
// per byte). Four megabytes leave room to spare.
ListenerLimits ServiceLimits() {
  ListenerLimits limits;
  limits.max_request_bytes = 4u << 20;
  return limits;
}

std::string UrlOf(const std::string& address, int port) {
  return "http://" + address + ":" + std::to_string(port) + "/";
}

}  // namespace

struct Sandbox::Impl {
  SandboxOptions options;
  std::unique_ptr<Backend> backend;
  Listener main{"main back-end", ServiceLimits()};
  Listener backup{"backup back-end", ServiceLimits()};
  SearchEngine engine;
  RequestLog requests;
  TestHooks hooks{requests};

  // Everything a service port serves.
  void MountServicePort(Listener& port, const char* name) {
    httplib::Server& server = port.server();
    backend->Mount(server);
    MountConsole(server, backend->store(), options.test_hooks);
    MountRegistration(server, backend->store());
    if (options.test_hooks) hooks.Mount(server);
    requests.Attach(server, name);
  }
};

Sandbox::Sandbox(SandboxOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

Sandbox::~Sandbox() { Stop(); }

void Sandbox::Start() {
  Impl& s = *impl_;
  if (s.backend) throw std::logic_error("Sandbox::Start called twice");
  try {
    s.backend = std::make_unique<Backend>(s.options.db_path);
  } catch (const SqliteError& e) {
    throw std::runtime_error(e.what());
  }
  s.MountServicePort(s.main, "main");
  s.MountServicePort(s.backup, "backup");
  try {
    s.main.Start(s.options.bind_address, s.options.main_port);
    s.backup.Start(s.options.bind_address, s.options.backup_port);
    s.engine.Start(s.options.bind_address, s.options.search_port, s.options.suggest_port,
                   s.options.cache_port);
  } catch (...) {
    Stop();
    throw;
  }
}

void Sandbox::Stop() {
  impl_->main.Stop();
  impl_->backup.Stop();
  impl_->engine.Stop();
}

int Sandbox::main_port() const { return impl_->main.port(); }
int Sandbox::backup_port() const { return impl_->backup.port(); }
int Sandbox::search_port() const { return impl_->engine.search_port(); }
int Sandbox::suggest_port() const { return impl_->engine.suggest_port(); }
int Sandbox::cache_port() const { return impl_->engine.cache_port(); }

std::string Sandbox::MainUrl() const { return UrlOf(impl_->options.bind_address, main_port()); }
std::string Sandbox::BackupUrl() const { return UrlOf(impl_->options.bind_address, backup_port()); }

Backend& Sandbox::backend() {
  if (!impl_->backend) throw std::logic_error("Sandbox::backend before Start");
  return *impl_->backend;
}

std::vector<Upload> Sandbox::Uploads() { return backend().Uploads(); }

std::vector<RequestRecord> Sandbox::Requests(int64_t after) { return impl_->requests.Since(after); }

SearchEngine& Sandbox::engine() { return impl_->engine; }

}  // namespace seo5::sandbox
