#pragma once
// The credential store on the Secret Service (GNOME Keyring, KWallet and alike) through libsecret. The key is one
// password of the schema "com.aslt.mod-manager.NexusApiKey" in the default (login) collection.
#include "platform/credential_store.h"

namespace aslt {

class SecretServiceStore : public CredentialStore {
 public:
  Result<std::optional<std::string>> read_key() override;
  Status write_key(const std::string& key) override;
  Status delete_key() override;
};

}  // namespace aslt
