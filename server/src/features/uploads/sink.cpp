/*
 * Turns an upload's body into temporary files and small text values while it is still arriving.
 * Bytes given to write go through the multipart reader, which calls back begin_part, part_data and
 * end_part on this same object; the field chosen by begin_part decides where the bytes of that
 * part go. The first refusal is kept and ends the reading. After the last write, finish must
 * succeed before the files are used, and a file not marked as taken by then is deleted with the
 * sink.
 */
#include "features/uploads/sink.h"

#include <algorithm>
#include <charconv>

namespace lw::api::uploads {

namespace {
constexpr const char* k_malformed = "Envoi de fichiers invalide (multipart/form-data attendu)";
}  // namespace

UploadSink::UploadSink(const std::filesystem::path& uploads_dir, std::optional<std::string> content_type,
                       SinkLimits limits)
    : m_incoming(uploads_dir / "incoming"), m_limits(std::move(limits)) {
  // A missing type and one that is not multipart end the same way. The reader then stays empty,
  // which is why write and finish test the refusal before they touch it.
  auto boundary = content_type ? form_boundary(*content_type) : std::nullopt;
  if (!boundary) {
    refuse(400, k_malformed);
    return;
  }
  std::error_code ec;
  // An empty folder path skips the creation; otherwise the comma drops the call's result and tests
  // its error code, since a folder that already exists is not an error.
  if (uploads_dir.empty() || (std::filesystem::create_directories(m_incoming, ec), ec)) {
    refuse(503, "L'envoi de fichiers n'est pas disponible sur ce serveur");
    return;
  }
  // The cast is made here because the handler base is private and the optional could not convert
  // to it by itself. The reader keeps a reference to this object, so the sink must not be copied.
  m_reader.emplace(*boundary, static_cast<MultipartReader::Handler&>(*this));
}

UploadSink::~UploadSink() {
  close_output();
  std::error_code ec;
  for (const auto& f : m_files)
    if (!f.taken) std::filesystem::remove(f.temp, ec);
}

bool UploadSink::refuse(int status, std::string text) {
  // The first reason wins, so a later, more general refusal cannot hide it.
  if (!refusal) refusal = ApiError(status, std::move(text));
  close_output();
  return false;
}

void UploadSink::close_output() {
  if (m_out) std::fclose(m_out);
  m_out = nullptr;
}

bool UploadSink::write(std::string_view bytes) {
  if (refusal) return false;
  // The reader stops for two reasons. A malformed body needs its 400 set here; when a callback
  // stopped it, that callback has already set the refusal.
  if (!m_reader->feed(bytes)) return m_reader->malformed() ? refuse(400, k_malformed) : false;
  return true;
}

bool UploadSink::finish() {
  if (refusal) return false;
  // Catches a body that ends before its closing delimiter, such as an upload cut short.
  if (!m_reader->complete()) return refuse(400, k_malformed);
  if (m_files.empty()) return refuse(400, "Aucun fichier reçu");
  return true;
}

bool UploadSink::begin_part(const PartHead& head) {
  if (head.name == "files" || head.name == "file") {
    // Tested before the file is added: with a limit of 10, the eleventh is refused at its headers,
    // before any of its content is written.
    if (m_files.size() >= m_limits.max_files) return refuse(400, m_limits.too_many_files);
    ReceivedFile f;
    f.temp = m_incoming / stored_name("part");
    f.filename = clean_filename(head.filename.value_or(""));
    f.declared_type = head.content_type;
    // The "x" makes the open fail if the name already exists, so a temporary file of another
    // upload is never overwritten.
    m_out = std::fopen(f.temp.c_str(), "wbx");
    // Recorded before the check, so the destructor removes whatever was created.
    m_files.push_back(std::move(f));
    if (!m_out) return refuse(500, "Erreur interne du serveur");
    m_field = Field::File;
  } else if (head.name == "ttl_hours") {
    // A lifetime belongs to the last file begun, so it needs one before it, and a second lifetime
    // for the same file is refused.
    if (m_files.empty() || m_files.back().ttl_hours)
      return refuse(400, "ttl_hours doit suivre le fichier qu'il concerne");
    m_ttl_text.clear();
    m_field = Field::Ttl;
  } else if (std::find(m_limits.text_fields.begin(), m_limits.text_fields.end(), head.name) !=
             m_limits.text_fields.end()) {
    if (m_fields.count(head.name)) return refuse(400, "Champ en double : " + head.name);
    m_text_name = head.name;
    // Creates the entry at once, so a field sent empty still counts as sent and a repeat is caught
    // above.
    m_fields[head.name];
    m_field = Field::Text;
  } else {
    m_field = Field::Ignored;
  }
  return true;
}

bool UploadSink::part_data(std::string_view bytes) {
  switch (m_field) {
    case Field::Ignored:
      return true;
    case Field::Text: {
      auto& text = m_fields[m_text_name];
      if (text.size() + bytes.size() > 1024) return refuse(400, "Champ trop long : " + m_text_name);
      text.append(bytes);
      return true;
    }
    case Field::Ttl:
      if (m_ttl_text.size() + bytes.size() > 8) return refuse(400, "Durée de conservation invalide");
      m_ttl_text.append(bytes);
      return true;
    case Field::File: {
      auto& f = m_files.back();
      f.size += bytes.size();
      m_total += bytes.size();
      // Both limits are tested before the write, so the piece that goes over never reaches the
      // disk. A file of exactly the limit passes.
      if (f.size > m_limits.file_limit) return refuse(413, m_limits.file_too_large);
      if (m_total > k_total_limit) return refuse(413, "Envoi trop volumineux : 200 Mo au plus par message");
      // The first bytes may come split over several pieces; each adds only what is still lacking.
      if (f.head.size() < k_sniff_bytes) f.head.append(bytes.substr(0, k_sniff_bytes - f.head.size()));
      f.text.feed(bytes);
      if (std::fwrite(bytes.data(), 1, bytes.size(), m_out) != bytes.size())
        return refuse(507, "Espace disque insuffisant pour ce fichier");
      return true;
    }
  }
  return true;
}

bool UploadSink::end_part() {
  if (m_field == Field::File) {
    // Written bytes may still sit in the stream's buffer, so a full disk can show up only at this
    // flush.
    bool flushed = std::fflush(m_out) == 0;
    close_output();
    if (!flushed) return refuse(507, "Espace disque insuffisant pour ce fichier");
  } else if (m_field == Field::Ttl) {
    int hours = 0;
    auto [end, ec] = std::from_chars(m_ttl_text.data(), m_ttl_text.data() + m_ttl_text.size(), hours);
    bool allowed = hours == 1 || hours == 24 || hours == 168 || hours == 720;
    // The whole text must be the number: "24h" parses as 24 but stops before the end and is
    // refused, as is an empty value.
    if (ec != std::errc() || end != m_ttl_text.data() + m_ttl_text.size() || !allowed)
      return refuse(400, "Durée de conservation invalide : 1, 24, 168 ou 720 heures");
    m_files.back().ttl_hours = hours;
  }
  m_field = Field::Ignored;
  return true;
}

}  // namespace lw::api::uploads
