// The sandbox's branding files and the hook that spoils their downloads, seen through the
// client's own HTTP client: each fault fails as a broken server or line does, only for
// the downloads it was set for, and the file comes whole again afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "loopback_sandbox.h"
#include "platform/http_client.h"
#include "sandbox.h"

namespace seo5 {
namespace {

using namespace std::chrono_literals;

class SandboxBrandingFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox::SandboxOptions options = testing::LoopbackSandboxOptions();
    options.test_hooks = true;
    sandbox_ = std::make_unique<sandbox::Sandbox>(options);
    sandbox_->Start();
  }
  void TearDown() override { sandbox_->Stop(); }

  // A download as the client makes it, with limits short enough for a test: a stall is
  // cut after a second without 300 bytes.
  HttpResult Get(const std::string& path) {
    std::unique_ptr<HttpClient> client = NewHttpClient();
    client->SetLimits({2000ms, 20000ms, 1000ms, 300});
    return client->Get(sandbox_->MainUrl() + path);
  }
  int Hook(const std::string& query) {
    std::unique_ptr<HttpClient> client = NewHttpClient();
    HttpResult r = client->Post(sandbox_->MainUrl() + "test/branding-fault?" + query, "");
    return r.status;
  }

  std::unique_ptr<sandbox::Sandbox> sandbox_;
};

constexpr char kPicture[] = "skins/1002/NLogin.jpg";
constexpr char kIcon[] = "skins/1002/Icon.ico";

TEST_F(SandboxBrandingFiles, EachFaultSpoilsOnlyTheDownloadsItWasSetFor) {
  const HttpResult whole = Get(kPicture);
  ASSERT_TRUE(whole.ok) << whole.error;
  ASSERT_GT(whole.body.size(), 4096u);
  const HttpResult icon = Get(kIcon);
  ASSERT_TRUE(icon.ok) << icon.error;

  struct Case {
    const char* fault;
    HttpFailure seen;
  } cases[] = {
      {"404", HttpFailure::kStatus},
      {"cut", HttpFailure::kBroken},
      {"stall", HttpFailure::kTooSlow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(Hook(std::string("file=picture&fault=") + c.fault + "&count=2"), 200);
    // The fault is the picture's, whatever the agent or the letter case; the icon is
    // not touched.
    HttpResult other = Get(kIcon);
    EXPECT_TRUE(other.ok && other.body == icon.body) << other.error;
    for (int n = 0; n < 2; ++n) {
      HttpResult spoiled = Get(n == 0 ? kPicture : "SKINS/1003/nlogin.JPG");
      EXPECT_FALSE(spoiled.ok);
      EXPECT_EQ(spoiled.failure, c.seen) << spoiled.error;
    }
    HttpResult again = Get(kPicture);
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.body, whole.body);
  }
}

TEST_F(SandboxBrandingFiles, ACountOfNoneClearsAWaitingFault) {
  ASSERT_EQ(Hook("file=icon&fault=404&count=5"), 200);
  EXPECT_FALSE(Get(kIcon).ok);
  ASSERT_EQ(Hook("file=icon&fault=404&count=0"), 200);
  EXPECT_TRUE(Get(kIcon).ok);
  // Without a count: the next download only.
  ASSERT_EQ(Hook("file=icon&fault=cut"), 200);
  EXPECT_FALSE(Get(kIcon).ok);
  EXPECT_TRUE(Get(kIcon).ok);
}

TEST_F(SandboxBrandingFiles, AMalformedHookRequestIsRefusedAndChangesNothing) {
  for (const char* query : {"", "file=picture", "fault=404", "file=logo&fault=404",
                            "file=picture&fault=500", "file=picture&fault=404&count=-1",
                            "file=picture&fault=404&count=1001", "file=picture&fault=404&count=x",
                            "file=picture&file=icon&fault=404"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(Hook(query), 400);
    EXPECT_TRUE(Get(kPicture).ok);
  }
}

}  // namespace
}  // namespace seo5
