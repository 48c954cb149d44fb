#include "platform/credential_store.h"

#include <atomic>

namespace aslt {

namespace {

class UnavailableStore : public CredentialStore {
 public:
  Result<std::optional<std::string>> read_key() override { return make_error(kText); }
  Status write_key(const std::string&) override { return make_error(kText); }
  Status delete_key() override { return make_error(kText); }

 private:
  static constexpr const char* kText = "credential store not available";
};

UnavailableStore g_unavailable;
std::atomic<CredentialStore*> g_store{nullptr};

}  // namespace

CredentialStore& credential_store() {
  CredentialStore* s = g_store.load();
  return s ? *s : g_unavailable;
}

void install_credential_store(CredentialStore* store) { g_store.store(store); }

}  // namespace aslt
