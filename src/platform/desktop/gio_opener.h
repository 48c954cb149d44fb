#pragma once
#include "platform/opener.h"

namespace aslt {

// GIO's default handlers; showing a file goes through the file manager's D-Bus interface.
class GioOpener : public Opener {
 public:
  Status open_uri(const std::string& uri) override;
  Status show_item(const std::string& path) override;
};

}  // namespace aslt
