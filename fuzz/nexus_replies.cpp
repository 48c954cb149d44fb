// The Nexus Mods API's v1 replies (mod info, file list, download links, MD5 search), as the client reads a body.
#include "fuzz_check.h"
#include "nexus/record_json.h"
#include "nexus/reply_readers.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<JsonDocument> doc = parse_json_document(fuzz_text(data, size));
  if (!doc) return 0;
  const json& reply = doc->value;
  (void)read_mod_info(reply);
  std::vector<NexusFileInfo> files = read_mod_files(reply);
  for (const NexusFileInfo& f : files) (void)dump_compact(file_entry_json(f));
  if (auto latest = latest_main_file(files)) {
    bool listed = false;
    for (const NexusFileInfo& f : files) listed = listed || f.file_id == latest->file_id;
    FUZZ_CHECK(listed);
  }
  (void)read_download_link(reply);
  (void)read_md5_search(reply);
  return 0;
}
