// "index.asp": the console page of the account named by the sealed login values of the
// console address that the client opens after a successful login:
//
//   index.asp?UserName=<EnvelopeEncrypt(user name, GBK)>
//            &PassWord=<EnvelopeEncrypt(PasswordHash of the password)>
//            &UserType=<EnvelopeEncrypt("V5")>&T=<time token: digits only>
//
// Each of the four values must be present exactly once. Refusals are short plain pages:
// 400 when the address is malformed (a value missing or repeated, a sealed value that is
// not an envelope or does not open, a time token that is not 6 to 32 digits), 403 when
// the user type is not "V5" or no account has that name and password hash. The path is
// matched without regard to letter case, as the service's own server does.
//
// Threading: the handlers run on the server's threads; the Store serialises.
#pragma once

namespace httplib {
class Server;
}

namespace seo5::sandbox {

class Store;

// Serves "index.asp" on `server`. `store` must outlive the server's use of it.
// `test_hooks` tells the page to poll the test hooks (test_hooks.h).
void MountConsole(httplib::Server& server, Store& store, bool test_hooks);

}  // namespace seo5::sandbox
