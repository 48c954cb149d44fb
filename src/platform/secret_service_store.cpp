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

// The key of the first item whose secret can be read; nothing when none can, with `locked` set when one was locked
// and `why` holding the store's last text.
std::optional<StoredKey> first_secret(GList* items, bool& locked, std::string& why) {
  for (GList* i = items; i; i = i->next) {
    if (!SECRET_IS_ITEM(i->data)) continue;
    SecretItem* item = SECRET_ITEM(i->data);
    if (secret_item_get_locked(item)) {
      locked = true;
      continue;
    }
    GError* error = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &error)) {
      if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) locked = true;
      why = take_message(error);
      continue;
    }
    SecretValue* value = secret_item_get_secret(item);
    const gchar* text = value ? secret_value_get_text(value) : nullptr;
    std::optional<StoredKey> key;
    if (text) key = StoredKey::found(text);
    else why = "the stored key is not text";
    if (value) secret_value_unref(value);
    if (key) return key;
  }
  return std::nullopt;
}

}  // namespace

StoredKey SecretServiceStore::read_key() {
  GError* error = nullptr;
  // A connection of its own for each read: the shared one's cached items may still say "unlocked" after a lock.
  SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) return StoredKey::failed(take_message(error));
  // Searched without unlocking: a key in a locked collection is found, and told apart from no key at all.
  GHashTable* attributes = secret_attributes_build(schema(), "account", kAccount, nullptr);
  GList* items = secret_service_search_sync(service, schema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attributes);
  StoredKey key = StoredKey::none();
  if (error) {
    key = StoredKey::failed(take_message(error));
  } else if (items) {
    bool locked = false;
    std::string why;
    std::optional<StoredKey> found = first_secret(items, locked, why);
    if (!found && locked) {
      // The desktop asks for the keyring's password; a refusal, or no way to ask, leaves it locked.
      GList* unlocked = nullptr;
      secret_service_unlock_sync(service, items, nullptr, &unlocked, &error);
      if (error) why = take_message(error);
      bool still_locked = false;
      found = first_secret(unlocked, still_locked, why);
      g_list_free_full(unlocked, g_object_unref);
    }
    key = found ? *found : locked ? StoredKey::locked(why) : StoredKey::failed(why);
  }
  g_list_free_full(items, g_object_unref);
  g_object_unref(service);
  return key;
}

StoredKey SecretServiceStore::peek_key() { return StoredKey::not_read(); }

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
