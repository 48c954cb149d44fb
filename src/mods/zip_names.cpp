#include "mods/zip_names.h"

namespace aslt {

Result<std::string> ZipEntryNames::next(ArchiveReader& reader, struct archive_entry* entry) {
  size_t n = index_++;
  if (std::optional<std::string> name = zip_entry_name(entry)) return std::move(*name);
  if (!undecodable_) {
    undecodable_ = reader.error_text();
    zip_file_ = ZipFile::open(archive_);
  }
  int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
  std::optional<std::string> stored = zip_file_ ? zip_file_->undecodable_name(n, size) : std::nullopt;
  if (!stored) return make_error(*undecodable_);
  return zip_name_text(std::move(*stored));
}

Status ZipEntryNames::finish(size_t count) {
  if (undecodable_ && zip_file_->entry_count() != count) return make_error(*undecodable_);
  return {};
}

}  // namespace aslt
