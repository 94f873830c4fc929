// The agents' branding files ("skins/<agent uid>/NLogin.jpg", "Icon.ico", "skins.skn"),
// built into the sandbox from sandbox/branding/ (rendered by make_branding.py), served on
// the service ports under the paths the agents' style rows name. The path is matched
// without regard to letter case, as the service's own server does.
//
// With test hooks, POST /test/agent-style?uid=U&stamp=S[&picture=P] gives agent U a new
// style stamp (and, with picture=, a new picture path; empty: none), as an agent who
// changes its branding does: 200 {"ok":true}, 404 for an unknown agent.
//
// Threading: the handlers run on the server's threads; the Store serialises.
#pragma once

namespace httplib {
class Server;
}

namespace seo5::sandbox {

class Store;

void MountBrandingFiles(httplib::Server& server);
// `store` must outlive the server's use of the hook.
void MountBrandingHooks(httplib::Server& server, Store& store);

}  // namespace seo5::sandbox
