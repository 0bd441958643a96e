#pragma once
// Where an attachment upload's body goes as it arrives: each file part straight to a file of its
// own under the uploads folder, every limit checked on the way, so a refused upload stops early
// and nothing of it stays on disk.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/body_sink.h"
#include "features/uploads/files.h"
#include "features/uploads/multipart.h"

namespace lw::api::uploads {

inline constexpr std::uint64_t k_file_limit = 50ull * 1024 * 1024;
inline constexpr std::uint64_t k_total_limit = 200ull * 1024 * 1024;
inline constexpr std::size_t k_max_files = 10;
// The whole body: the files, and room for the parts' headers.
inline constexpr std::size_t k_body_limit = k_total_limit + 1024 * 1024;

struct ReceivedFile {
  std::filesystem::path temp;
  std::string filename;  // cleaned
  std::uint64_t size = 0;
  std::string head;           // the first bytes, for the type
  std::string declared_type;  // the part's own Content-Type, lower-cased
  TextCheck text;
  std::optional<int> ttl_hours;
  bool taken = false;  // moved to its stored name: no longer this sink's to remove
};

// What one kind of upload accepts; the defaults are a message's attachments.
struct SinkLimits {
  std::uint64_t file_limit = k_file_limit;
  std::string file_too_large = "Fichier trop volumineux : la limite est de 50 Mo par fichier";
  std::size_t max_files = k_max_files;
  std::string too_many_files = "Trop de fichiers : 10 au plus par message";
  // Small text parts kept by their field name (1 KiB each at most); other parts are ignored.
  std::vector<std::string> text_fields = {};
};

class UploadSink final : public BodySink, private MultipartReader::Handler {
 public:
  // Refused at once (the body is then not read) when the type is not multipart or there is no folder.
  UploadSink(const std::filesystem::path& uploads_dir, std::optional<std::string> content_type,
             SinkLimits limits = {});
  ~UploadSink() override;
  UploadSink(const UploadSink&) = delete;
  UploadSink& operator=(const UploadSink&) = delete;

  bool write(std::string_view bytes) override;
  bool finish() override;

  std::vector<ReceivedFile>& files() { return m_files; }
  // The text parts named in the limits that were sent.
  const std::map<std::string, std::string>& fields() const { return m_fields; }

 private:
  bool begin_part(const PartHead& head) override;
  bool part_data(std::string_view bytes) override;
  bool end_part() override;
  bool refuse(int status, std::string text);
  void close_output();

  enum class Field { Ignored, File, Ttl, Text };
  std::filesystem::path m_incoming;
  std::optional<MultipartReader> m_reader;
  std::vector<ReceivedFile> m_files;
  Field m_field = Field::Ignored;
  std::FILE* m_out = nullptr;
  std::string m_ttl_text;
  std::uint64_t m_total = 0;
  SinkLimits m_limits;
  std::map<std::string, std::string> m_fields;
  std::string m_text_name;
};

}  // namespace lw::api::uploads
