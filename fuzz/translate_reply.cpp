// The translation service's reply: the HTTP status from the first byte, the body after it.
#include "fuzz_check.h"
#include "translate/translate.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const long kStatus[] = {200, 201, 204, 301, 400, 404, 429, 500, 503};
  HttpResponse reply;
  reply.status = kStatus[data[0] % 9];
  reply.body = std::string(fuzz_text(data + 1, size - 1));
  (void)dump_compact(translate_result_json(read_translation_reply(Result<HttpResponse>(std::move(reply)))));
  return 0;
}
