#include "platform/secret_service_store.h"

#include <libsecret/secret.h>

namespace aslt {

namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {
      "com.aslt.mod-manager.NexusApiKey",
      SECRET_SCHEMA_NONE,
      {
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

constexpr const char* kAccount = "nexus-api-key";

std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

}  // namespace

Result<std::optional<std::string>> SecretServiceStore::read_key() {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "account", kAccount, nullptr);
  if (error) return make_error(take_message(error));
  if (!secret) return std::optional<std::string>();
  std::string key = secret;
  secret_password_free(secret);
  return std::optional<std::string>(std::move(key));
}

Status SecretServiceStore::write_key(const std::string& key) {
  GError* error = nullptr;
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "ASLT Mod Manager: Nexus Mods API key",
                                           key.c_str(), nullptr, &error, "account", kAccount, nullptr);
  if (error) return make_error(take_message(error));
  if (!ok) return make_error("the key could not be stored");
  return {};
}

Status SecretServiceStore::delete_key() {
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "account", kAccount, nullptr);
  if (error) return make_error(take_message(error));
  return {};
}

}  // namespace aslt
