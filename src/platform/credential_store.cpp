#include "platform/credential_store.h"

#include "platform/platform.h"

namespace aslt {

namespace {

class UnavailableStore : public CredentialStore {
 public:
  // peek_key also answers Failed, not NotRead, so a caller does not wait for an answer that will
  // never come.
  StoredKey read_key() override { return StoredKey::failed(kText); }
  StoredKey peek_key() override { return StoredKey::failed(kText); }
  Status write_key(const std::string&) override { return make_error(kText); }
  Status delete_key() override { return make_error(kText); }

 private:
  static constexpr const char* kText = "credential store not available";
};

}  // namespace

CredentialStore& credential_store_of(const Platform* platform) {
  // Built on the first call and kept for the process, so a reference can always be returned.
  static UnavailableStore unavailable;
  if (platform && platform->credentials) return *platform->credentials;
  return unavailable;
}

}  // namespace aslt
