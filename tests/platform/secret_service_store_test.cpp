// The credential store against a real Secret Service. It runs only inside the private session bus with its own
// keyring daemon that scripts/test sets up (which sets ASLTMM_SECRET_SERVICE_TEST=1); elsewhere it is skipped, so
// that no test ever touches the user's own keyring.
#include "platform/secret_service_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "config/config.h"
#include "fakes/call_command.h"
#include "fakes/fake_credential_store.h"
#include "fakes/temp_home.h"
#include "platform/platform.h"
#include "util/files.h"

namespace aslt {
namespace {

class SecretService : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* on = std::getenv("ASLTMM_SECRET_SERVICE_TEST");
    if (!on || std::string(on) != "1") GTEST_SKIP() << "no private Secret Service (run scripts/test)";
  }
};

TEST_F(SecretService, StoreReadReplaceDelete) {
  SecretServiceStore store;
  ASSERT_TRUE(store.delete_key().ok());
  Result<std::optional<std::string>> none = store.read_key();
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none.value());
  EXPECT_TRUE(store.delete_key().ok());  // deleting nothing succeeds

  ASSERT_TRUE(store.write_key("first-key").ok());
  ASSERT_TRUE(store.write_key("second-key").ok());
  EXPECT_EQ(store.read_key().value(), "second-key");
  ASSERT_TRUE(store.delete_key().ok());
  EXPECT_FALSE(store.read_key().value());
}

TEST_F(SecretService, KeyCommandsAndLegacyMove) {
  fakes::TempHome home;
  SecretServiceStore store;
  ASSERT_TRUE(store.delete_key().ok());
  Platform platform{nullptr, nullptr, &store};
  CommandContext ctx{nullptr, &platform, nullptr, nullptr};

  fakes::write_text(config_path(), "{\"nexusApiKey\": \"legacy-key-123\"}");
  ASSERT_TRUE(fakes::call_command("config_set_language", {{"language", "en-US"}}, ctx).resolved);
  EXPECT_EQ(store.read_key().value(), "legacy-key-123");
  EXPECT_EQ(read_file(config_path()), "{\n  \"gamePath\": null,\n  \"language\": \"en-US\"\n}");

  ASSERT_TRUE(fakes::call_command("config_set_nexus_key", {{"key", " new-key-4567 "}}, ctx).resolved);
  EXPECT_EQ(load_config(store).nexus_api_key, "new-key-4567");
  ASSERT_TRUE(fakes::call_command("config_set_nexus_key", {{"key", ""}}, ctx).resolved);
  EXPECT_FALSE(store.read_key().value());
}

// Without any session bus the store fails; it never reports an empty store. (Not inside the private session: the
// process keeps its first bus connection.)
TEST(SecretServiceUnreachable, ReadFailsInsteadOfFindingNothing) {
  if (std::getenv("ASLTMM_SECRET_SERVICE_TEST")) GTEST_SKIP() << "a session bus is already connected";
  fakes::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/aslt-test-bus");
  fakes::ScopedEnv display("DISPLAY", std::nullopt);
  SecretServiceStore store;
  Result<std::optional<std::string>> r = store.read_key();
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(store.write_key("k").ok());
}

}  // namespace
}  // namespace aslt
