#pragma once
// The credential store on the Secret Service (GNOME Keyring, KWallet and alike) through libsecret. The key is one
// password of the schema "com.aslt.mod-manager.NexusApiKey" in the default (login) collection.
#include "platform/credential_store.h"

namespace aslt {

class SecretServiceStore : public CredentialStore {
 public:
  // Finds the key without unlocking; a key in a locked collection is unlocked first, which may show the desktop's
  // password prompt (and wait for it).
  StoredKey read_key() override;
  // This store keeps nothing: NotRead.
  StoredKey peek_key() override;
  Status write_key(const std::string& key) override;
  Status delete_key() override;
};

}  // namespace aslt
