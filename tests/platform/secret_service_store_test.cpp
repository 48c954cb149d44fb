// The credential store against a real Secret Service. It runs only inside the private session bus with its own
// keyring daemon that scripts/test sets up (which sets ASLTMM_SECRET_SERVICE_TEST=1); elsewhere it is skipped, so
// that no test ever touches the user's own keyring.
#include "platform/secret_service_store.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>
#include <future>

#include "config/config.h"
#include "fakes/call_command.h"
#include "fakes/temp_home.h"
#include "platform/platform.h"
#include "platform/session_key_store.h"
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
  StoredKey none = store.read_key();
  ASSERT_EQ(none.state, StoredKey::State::None) << none.error;
  EXPECT_TRUE(store.delete_key().ok());  // deleting nothing succeeds

  ASSERT_TRUE(store.write_key("first-key").ok());
  ASSERT_TRUE(store.write_key("second-key").ok());
  EXPECT_EQ(store.read_key().key, "second-key");
  EXPECT_EQ(store.peek_key().state, StoredKey::State::NotRead);  // it keeps nothing of its own
  ASSERT_TRUE(store.delete_key().ok());
  EXPECT_EQ(store.read_key().state, StoredKey::State::None);
}

TEST_F(SecretService, KeyCommandsAndLegacyMove) {
  fakes::TempHome home;
  SecretServiceStore service;
  ASSERT_TRUE(service.delete_key().ok());
  fakes::write_text(config_path(), "{\"nexusApiKey\": \"legacy-key-123\"}");
  // As the program starts: one read, then the legacy key moves into the store.
  SessionKeyStore store(service);
  std::promise<void> moved;
  store.start([&] {
    EXPECT_TRUE(move_legacy_key(store).ok());
    moved.set_value();
  });
  ASSERT_EQ(moved.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(service.read_key().key, "legacy-key-123");
  EXPECT_EQ(read_file(config_path()), "{\n  \"gamePath\": null\n}");

  Platform platform{nullptr, nullptr, &store};
  CommandContext ctx{nullptr, &platform, nullptr, nullptr};
  ASSERT_TRUE(fakes::call_command("config_set_nexus_key", {{"key", " new-key-4567 "}}, ctx).resolved);
  EXPECT_EQ(load_config(store).nexus_api_key, "new-key-4567");
  EXPECT_EQ(service.read_key().key, "new-key-4567");
  ASSERT_TRUE(fakes::call_command("config_set_nexus_key", {{"key", ""}}, ctx).resolved);
  EXPECT_EQ(service.read_key().state, StoredKey::State::None);
  EXPECT_EQ(load_config(store).key_state, StoredKey::State::None);
}

// The login collection, and gnome-keyring's own way to unlock it without a prompt, with the password the test
// keyring was started with (scripts/lib/test-session).
SecretCollection* login_collection() {
  ::SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  SecretCollection* c = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                         nullptr, nullptr);
  g_object_unref(service);
  return c;
}

bool unlock_without_prompt(SecretCollection* collection, const char* password) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* opened = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
      g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  bool ok = false;
  if (opened) {
    GVariant* output = nullptr;
    const gchar* session = nullptr;
    g_variant_get(opened, "(v&o)", &output, &session);
    GVariant* empty = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1);
    GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, strlen(password), 1);
    GVariant* master = g_variant_new("(o@ay@ays)", session, empty, value, "text/plain");
    GVariant* done = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
        g_variant_new("(o@(oayays))", g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection)), master), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ok = done != nullptr;
    if (done) g_variant_unref(done);
    g_variant_unref(output);
    g_variant_unref(opened);
  }
  g_object_unref(bus);
  return ok;
}

// A key in a locked collection, with no way to show the unlock prompt (the test session's prompter has no display):
// it reads as locked, never as no key.
TEST_F(SecretService, AKeyInALockedCollectionReadsAsLocked) {
  SecretServiceStore store;
  ASSERT_TRUE(store.write_key("locked-key").ok());
  SecretCollection* login = login_collection();
  ASSERT_NE(login, nullptr);
  GList* objects = g_list_append(nullptr, login);
  ASSERT_EQ(secret_service_lock_sync(nullptr, objects, nullptr, nullptr, nullptr), 1);
  StoredKey locked = store.read_key();
  // Unlocked again before anything is checked: the later tests of the session need the keyring.
  EXPECT_TRUE(unlock_without_prompt(login, "test"));
  g_list_free(objects);
  g_object_unref(login);
  EXPECT_EQ(locked.state, StoredKey::State::Locked) << locked.error;
  EXPECT_EQ(store.read_key().key, "locked-key");
  ASSERT_TRUE(store.delete_key().ok());
}

// Without any session bus the store fails; it never reports an empty store. (Not inside the private session: the
// process keeps its first bus connection.)
TEST(SecretServiceUnreachable, ReadFailsInsteadOfFindingNothing) {
  if (std::getenv("ASLTMM_SECRET_SERVICE_TEST")) GTEST_SKIP() << "a session bus is already connected";
  fakes::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/aslt-test-bus");
  fakes::ScopedEnv display("DISPLAY", std::nullopt);
  SecretServiceStore store;
  StoredKey r = store.read_key();
  EXPECT_EQ(r.state, StoredKey::State::Failed);
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(store.write_key("k").ok());
}

}  // namespace
}  // namespace aslt
