#pragma once
// The user's credential store, which holds the Nexus Mods API key (never config.json). "No key stored", "a key
// stored in a locked collection" and "the store failed" are told apart, so that a store that could not be asked is
// never mistaken for an empty one.
#include <optional>
#include <string>

#include "util/result.h"

namespace aslt {

struct Platform;

// What a look at the store found.
struct StoredKey {
  enum class State {
    None,     // the store answered: no key is stored
    Found,    // the key, in `key`
    Locked,   // a key is stored, but its collection stayed locked (the unlock was refused or could not be asked)
    Failed,   // the store could not be asked (no Secret Service, a bus error)
    NotRead,  // not known yet: the store was not asked, or its answer is still awaited
  };
  State state = State::NotRead;
  std::string key;    // Found
  std::string error;  // Locked and Failed: the store's own text, when it gave one

  static StoredKey none() { return {State::None, {}, {}}; }
  static StoredKey found(std::string key) { return {State::Found, std::move(key), {}}; }
  static StoredKey locked(std::string why = {}) { return {State::Locked, {}, std::move(why)}; }
  static StoredKey failed(std::string why) { return {State::Failed, {}, std::move(why)}; }
  static StoredKey not_read() { return {}; }

  // The store answered: a key or none.
  bool answered() const { return state == State::Found || state == State::None; }
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Asks the store. May wait for it, an unlock prompt included: never called on the main thread.
  virtual StoredKey read_key() = 0;
  // What is known without waiting; a store that would have to ask a service answers NotRead.
  virtual StoredKey peek_key() = 0;
  // Stores the key, replacing any stored one; may wait like read_key.
  virtual Status write_key(const std::string& key) = 0;
  // Removes the stored key (removing when none is stored succeeds); may wait like read_key.
  virtual Status delete_key() = 0;
};

// The platform's store; where there is none, a store whose every call fails with "credential store not
// available".
CredentialStore& credential_store_of(const Platform* platform);

}  // namespace aslt
