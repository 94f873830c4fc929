// "Reg.Asp?uid=AGENT": the free registration form that the client's registration window
// shows. GET gives the form; POST (form fields "username", "password", "confirm", the
// agent in the query as before) creates the account under that agent (the first agent
// when uid is empty) with the password stored as its PasswordHash, exactly as the client
// will send it. Every outcome is a page in Chinese: the success page (200), the form again
// with what is wrong (400 bad input, 409 name taken), 404 for an unknown agent.
//
// Threading: the handlers run on the server's threads; the Store serialises.
#pragma once

#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace seo5::sandbox {

class Store;

inline constexpr size_t kMaxUserNameChars = 20;
inline constexpr size_t kMaxPasswordChars = 32;

// Why an account cannot be made from these form values (UTF-8), as a sentence for the
// user; nullopt when it can. A name must be non-empty, at most kMaxUserNameChars
// characters, without blanks at its ends, control characters or single quotes (the
// service's parameter lists quote with them), and typable in the client (GBK); the same
// limits of length and character set hold for the password, which must equal `confirm`.
std::optional<std::string> NewAccountProblem(const std::string& name, const std::string& password,
                                             const std::string& confirm);

// Serves "Reg.Asp" (GET and POST) on `server`; `store` must outlive the server's use.
void MountRegistration(httplib::Server& server, Store& store);

}  // namespace seo5::sandbox
