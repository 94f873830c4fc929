/*
 * Builds the console address: the server's index.asp with session user, password hash and type
 * "V5" each envelope-encrypted, then a time token.
 */
#include "config/config.h"
#include "console/console.h"
#include "console/time_token.h"
#include "service/cipher.h"

namespace seo5 {

std::string ConsoleUrl() {
  return config::ServerUrl() + "index.asp?UserName=" + EnvelopeEncrypt(config::SessionUser()) +
         "&PassWord=" + EnvelopeEncrypt(config::SessionPassHash()) +
         "&UserType=" + EnvelopeEncrypt("V5") + "&T=" + MakeTimeToken();
}

}  // namespace seo5
