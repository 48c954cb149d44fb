#include "shell/app.h"

namespace aslt {

int run_app(const std::vector<std::string>&) { return 0; }

}  // namespace aslt
