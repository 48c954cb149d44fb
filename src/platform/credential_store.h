#pragma once
// The user's credential store, which holds the Nexus Mods API key (never config.json). "No key stored" and "the
// store failed" are told apart, so that a store that could not be asked is never mistaken for an empty one.
#include <optional>
#include <string>

#include "util/result.h"

namespace aslt {

struct Platform;

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The stored key, nothing when none is stored, an error when the store could not be asked.
  virtual Result<std::optional<std::string>> read_key() = 0;
  // Stores the key, replacing any stored one.
  virtual Status write_key(const std::string& key) = 0;
  // Removes the stored key; removing when none is stored succeeds.
  virtual Status delete_key() = 0;
};

// The platform's store; where there is none, a store whose every call fails with "credential store not
// available".
CredentialStore& credential_store_of(const Platform* platform);

}  // namespace aslt
