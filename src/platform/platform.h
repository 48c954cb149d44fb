#pragma once
// The platform services a command may use. The desktop program fills this with the real implementations; tests
// fill it with fakes (tests/fakes). Every member may be null where a test does not need it.
namespace aslt {

class CredentialStore;
class Dialogs;
class Opener;
class ProcessList;
class Spawner;

struct Platform {
  Dialogs* dialogs = nullptr;
  Opener* opener = nullptr;
  CredentialStore* credentials = nullptr;
  ProcessList* processes = nullptr;
  Spawner* spawner = nullptr;
};

}  // namespace aslt
