/*
 * Runs the sandbox's servers from one object. Impl holds a Backend that both service Listeners
 * share, plus the in-process SearchEngine and one RequestLog. Start opens the database, mounts the
 * same handler set on the main and backup ports (test hooks only when options.test_hooks is set),
 * then binds the two service ports and the three engine ports in turn. If any step fails, whatever
 * was started is stopped again. The accessors read bound ports, the backend and the log after
 * Start; Stop and the destructor shut every listener down.
 */
#include "sandbox.h"

#include <chrono>
#include <stdexcept>

#include <httplib.h>

#include "branding_files.h"
#include "console_site.h"
#include "known_ranks.h"
#include "listener.h"
#include "registration.h"
#include "test_hooks.h"
#include "text/escape.h"
#include "text/gbk.h"

namespace seo5::sandbox {
namespace {

// The service pages take form bodies: an upload of the account-wide updater carries up
// to ten thousand ids and ranks, some hundreds of kilobytes once sealed (four hex digits
// per byte). Four megabytes leave room to spare.
ListenerLimits ServiceLimits() {
  ListenerLimits limits;
  // 4u << 20 is 4,194,304 bytes per request body.
  limits.max_request_bytes = 4u << 20;
  return limits;
}

// The port given here is the bound one (main_port() and backup_port()), so with port 0 in the
// options the URL still names a real port.
std::string UrlOf(const std::string& address, int port) {
  return "http://" + address + ":" + std::to_string(port) + "/";
}

}  // namespace

// Member order matters: requests is declared before hooks, which is built with a reference to it,
// so the log exists before the hooks bind to it.
struct Sandbox::Impl {
  SandboxOptions options;
  // Null until Start; Start uses its presence to refuse a second call, and backend() uses it to
  // refuse use before Start.
  std::unique_ptr<Backend> backend;
  Listener main{"main back-end", ServiceLimits()};
  Listener backup{"backup back-end", ServiceLimits()};
  SearchEngine engine;
  RequestLog requests;
  TestHooks hooks{requests};
  // Shared by the branding files and the branding hooks, so a fault set through a hook changes
  // what the files serve.
  BrandingFaults branding_faults;

  // Everything a service port serves.
  void MountServicePort(Listener& port, const char* name) {
    // Both ports get the same mounts in the same order. Where two routes overlap, the handler
    // mounted first answers, because the server tries handlers in the order they were registered.
    httplib::Server& server = port.server();
    backend->Mount(server);
    MountConsole(server, backend->store(), options.test_hooks);
    MountRegistration(server, backend->store());
    MountBrandingFiles(server, branding_faults);
    if (options.test_hooks) {
      hooks.Mount(server);
      MountSandboxHooks(server);
      MountBrandingHooks(server, backend->store(), branding_faults);
    }
    requests.Attach(server, name);
  }

  // Hooks beside the page's: the uploads as stored, and the engine's faults per keyword
  // (the engine runs in this process when the sandbox serves both).
  //   GET  /test/uploads   {"uploads":[{"id","operation","row_ids","ranks","type",
  //                        "received_at","received_ms"},..]}, oldest first
  //   POST /test/engine?keyword=K&fault=none|drop|verification|STATUS[&latency_ms=N]
  //   POST /test/engine?[keyword=K&]markup=classic|today|mixed|unknown   (no keyword: all)
  //   POST /test/engine?link=302|refresh           how the redirector answers
  //   GET  /test/engine    {"requests":N}: the requests the engine's hosts have seen so far
  //                        (result pages, suggestions, redirect links; faulted ones too)
  // A keyword's fault is set when fault= is given, or when neither markup= nor link= is.
  void MountSandboxHooks(httplib::Server& server) {
    // The stored row_ids and ranks are GBK text; they are converted to UTF-8 before JSON quoting
    // so the reply is valid UTF-8 JSON.
    server.Get("/test/uploads", [this](const httplib::Request&, httplib::Response& res) {
      std::string out = "{\"uploads\":[";
      bool first = true;
      for (const Upload& u : backend->Uploads()) {
        if (!first) out += ",";
        first = false;
        out += "{\"id\":" + std::to_string(u.id) +
               ",\"operation\":" + JsonQuote(u.operation) +
               ",\"row_ids\":" + JsonQuote(GbkToUtf8(u.row_ids)) +
               ",\"ranks\":" + JsonQuote(GbkToUtf8(u.ranks)) +
               ",\"type\":" + std::to_string(u.type) +
               ",\"received_at\":" + JsonQuote(u.received_at) +
               ",\"received_ms\":" + std::to_string(u.received_ms) + "}";
      }
      out += "]}";
      res.set_content(out, "application/json");
    });
    server.Get("/test/engine", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"requests\":" + std::to_string(engine.TotalRequestCount()) + "}",
                      "application/json");
    });
    server.Post("/test/engine", [this](const httplib::Request& req, httplib::Response& res) {
      // A default Fault has no effect, so fault=none or a missing fault leaves this empty.
      Fault fault;
      const std::string kind = req.get_param_value("fault");
      if (kind == "drop") {
        fault.drop = true;
      } else if (kind == "verification") {
        fault.verification = true;
      } else if (!kind.empty() && kind != "none") {
        int status = 0;
        // Digits are appended while status stays under 1000; a non-digit or an overflow sets 1000,
        // which the range check rejects. Example: "503" gives 503, "5x3" gives 1000 and is
        // answered 400.
        for (char c : kind) status = (c >= '0' && c <= '9' && status < 1000) ? status * 10 + (c - '0') : 1000;
        if (status < 100 || status > 599) {
          res.status = 400;
          res.set_content("fault: none, drop, verification or an HTTP status\n", "text/plain");
          return;
        }
        fault.status = status;
      }
      // All three parameters are checked before any setter runs, so a request rejected with 400
      // leaves the engine unchanged.
      std::optional<Markup> markup;
      if (req.has_param("markup") && !(markup = ParseMarkup(req.get_param_value("markup")))) {
        res.status = 400;
        res.set_content("markup: classic, today, mixed or unknown\n", "text/plain");
        return;
      }
      const std::string link = req.get_param_value("link");
      if (req.has_param("link") && link != "302" && link != "refresh") {
        res.status = 400;
        res.set_content("link: 302 or refresh\n", "text/plain");
        return;
      }
      bool has_keyword = req.has_param("keyword");
      const std::string keyword = req.get_param_value("keyword");
      // Example: keyword=K&markup=today only changes K's markup. keyword=K on its own passes an
      // empty fault, which SetKeywordFault treats as removing K's fault.
      if (has_keyword && (req.has_param("fault") || (!markup && !req.has_param("link"))))
        engine.SetKeywordFault(keyword, fault);
      if (markup && has_keyword) engine.SetKeywordMarkup(keyword, *markup);
      // With no keyword, the markup applies to every page through SetMarkup, not to one keyword.
      if (markup && !has_keyword) engine.SetMarkup(*markup);
      if (req.has_param("link"))
        engine.SetLinkAnswer(link == "302" ? LinkAnswer::kRedirect : LinkAnswer::kMetaRefresh);
      // Latency is engine-wide even when keyword= is given. Non-digit characters are skipped, and
      // digits are appended only while the value is below 600000.
      if (req.has_param("latency_ms")) {
        int ms = 0;
        for (char c : req.get_param_value("latency_ms"))
          if (c >= '0' && c <= '9' && ms < 600000) ms = ms * 10 + (c - '0');
        engine.SetLatency(std::chrono::milliseconds(ms));
      }
      res.set_content("{\"ok\":true}", "application/json");
    });
  }
};

Sandbox::Sandbox(SandboxOptions options) : impl_(std::make_unique<Impl>()) {
  // Nothing is opened or bound here; the options are only stored until Start.
  impl_->options = std::move(options);
}

// Stops the listeners even if Start was never called or failed partway.
Sandbox::~Sandbox() { Stop(); }

void Sandbox::Start() {
  Impl& s = *impl_;
  if (s.backend) throw std::logic_error("Sandbox::Start called twice");
  try {
    s.backend = std::make_unique<Backend>(s.options.db_path);
  } catch (const SqliteError& e) {
    throw std::runtime_error(e.what());
  }
  // Handlers are mounted before any port listens, so no request arrives at a server with missing
  // routes.
  s.MountServicePort(s.main, "main");
  s.MountServicePort(s.backup, "backup");
  try {
    s.main.Start(s.options.bind_address, s.options.main_port);
    s.backup.Start(s.options.bind_address, s.options.backup_port);
    s.engine.Start(s.options.bind_address, s.options.search_port, s.options.suggest_port,
                   s.options.cache_port);
    // These placements go into the engine after it starts. A test that later places the same site
    // for a keyword moves it, because Place drops that site's earlier places.
    PlaceKnownRanks(s.engine);
  } catch (...) {
    Stop();
    throw;
  }
}

// Stops the listeners in a fixed order; the backend stays until destruction, so backend() keeps
// working after Stop.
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

RequestLog& Sandbox::request_log() { return impl_->requests; }

SearchEngine& Sandbox::engine() { return impl_->engine; }

}  // namespace seo5::sandbox
