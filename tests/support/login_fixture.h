// LoginFixture: a Login on a FakeLoginView and a RecordingUi, its checks answered by a
// GatewayScript, in a temporary folder of its own for the local files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/login.h"
#include "config/config.h"
#include "fake_login_view.h"
#include "recording_ui.h"
#include "scripted_gateway_client.h"

namespace seo5::testing {

class LoginFixture : public ::testing::Test {
 protected:
  LoginFixture() {
    config::ResetForTesting();
    view.login = &login;
    login.SetHttpClientFactory([s = script] { return std::make_unique<ScriptedGatewayClient>(s); });
  }
  ~LoginFixture() override {
    config::ResetForTesting();
    std::filesystem::remove_all(dir);
  }

  static std::string MakeDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "seo5-login-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
  }

  std::string dir = MakeDir();
  std::shared_ptr<GatewayScript> script = std::make_shared<GatewayScript>();
  FakeLoginView view;
  RecordingUi ui;
  int open_wb_calls = 0;
  Login login{view, ui, dir, [this] { ++open_wb_calls; }};
};

}  // namespace seo5::testing
