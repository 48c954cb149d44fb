#pragma once
// The platform services a command may use. The desktop program fills this with the real implementations; tests
// fill it with fakes (tests/fakes). Every member may be null where a test does not need it.
namespace aslt {

class CredentialStore;
class Dialogs;
class Opener;

struct Platform {
  Dialogs* dialogs = nullptr;
  Opener* opener = nullptr;
  CredentialStore* credentials = nullptr;
};

}  // namespace aslt
