#include "sandbox.h"

#include <httplib.h>
#include <sys/socket.h>

#include <stdexcept>
#include <thread>

#include "console_site.h"
#include "registration.h"
#include "test_hooks.h"

namespace seo5::sandbox {
namespace {

// Request bodies of the service pages are a few kilobytes at most.
constexpr size_t kMaxRequestBytes = 1 << 20;

// httplib's default sets SO_REUSEPORT, which would let a second sandbox share a port
// that is already taken and answer half of its requests. SO_REUSEADDR alone still allows
// a quick restart over connections in TIME_WAIT.
void ExclusiveSocketOptions(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// One HTTP server on its own thread.
class Listener {
 public:
  explicit Listener(const char* role) : role_(role) {
    server_.set_socket_options(ExclusiveSocketOptions);
    server_.set_payload_max_length(kMaxRequestBytes);
  }
  ~Listener() { Stop(); }

  httplib::Server& server() { return server_; }

  // Binds `port` (0: any free one) and serves. Throws std::runtime_error when the port
  // cannot be bound.
  void Start(const std::string& address, int port) {
    port_ = port == 0 ? server_.bind_to_any_port(address)
                      : (server_.bind_to_port(address, port) ? port : -1);
    if (port_ <= 0)
      throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + " (" +
                               role_ + "): the port is in use or not allowed");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The socket already accepts connections; waiting for the loop only makes an
    // immediate Stop() safe.
    while (!server_.is_running()) std::this_thread::yield();
  }

  void Stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }

 private:
  std::string role_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

std::string UrlOf(const std::string& address, int port) {
  return "http://" + address + ":" + std::to_string(port) + "/";
}

}  // namespace

struct Sandbox::Impl {
  SandboxOptions options;
  std::unique_ptr<Backend> backend;
  Listener main{"main back-end"};
  Listener backup{"backup back-end"};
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
