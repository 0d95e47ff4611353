/*
 * Writes Access report fixtures into a test database through a caller's statement runner. First
 * come the report and query kinds with their properties, then a report whose template is a stored
 * file plus its query documents; packed template bytes come either from a fixture file or from
 * deflated zeros. InstallAccessReportKinds must run before InstallAccessReport, whose rows use the
 * same kind and field ids. All SQL is built as text: strings are quoted by doubling apostrophes
 * and bytes go in as hex.
 */
#include "server/tests/access_report_fixture.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "platform/jet/tests/jet_fixture.h"
#include "server/core/settings/pack_stream.h"

namespace talvex::testing {
namespace {

// Ids of the two kinds and the four properties, shared by both install functions so the report's
// properties and references point at the kinds inserted.
constexpr int32_t kReportsKind = 47001, kQueryKind = 47002;
constexpr int32_t kTemplateField = 47011, kQueriesField = 47012, kNameField = 47013, kSqlField = 47014;

// Two lowercase digits per byte, high nibble first, as a bytea '\x' literal needs: the byte 0x3A
// gives "3a".
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// Doubles each apostrophe so any text can sit inside a SQL string literal: it's becomes 'it''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void InstallAccessReportKinds(const std::function<std::string(const std::string&)>& run) {
  const std::string reports = std::to_string(kReportsKind), query = std::to_string(kQueryKind);
  run("insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
      " (904, " + reports + ", " + reports + ", 0, 'Отчеты Access', 'REPORTS'),"
      " (904, " + query + ", " + query + ", 0, 'Запрос отчета', 'REPQUERY')");
  run("insert into doc_kind_properties (docprop_id, dockind_id, docprop_descr) values"
      " (" + std::to_string(kTemplateField) + ", " + reports + ", 'RMDB'),"
      " (" + std::to_string(kQueriesField) + ", " + reports + ", 'DOCQUERY-REF-REPQUERY'),"
      " (" + std::to_string(kNameField) + ", " + query + ", 'NAME'),"
      " (" + std::to_string(kSqlField) + ", " + query + ", 'SQL_TEXT')");
}

void InstallAccessReport(const std::function<std::string(const std::string&)>& run, int32_t report,
                         int32_t template_file, const std::vector<uint8_t>& packed,
                         const std::vector<ReportQuery>& queries) {
  const std::string r = std::to_string(report), t = std::to_string(template_file);
  // The content in pieces, each statement within the size a statement's text may hold.
  constexpr std::size_t kPiece = std::size_t{256} << 10;
  // The content starts as an empty bytea rather than NULL because the updates append with ||, and
  // appending to NULL would yield NULL.
  run("insert into documents_tree (document_id, parent, doc_name, doc_descr, doc_content) values (" +
      t + ", 0, 'report.mdb', 'Шаблон Access', ''::bytea)");
  // Pieces are appended in order: 600 KiB of packed bytes gives three updates of 256, 256 and 88
  // KiB. An empty `packed` gives no update and leaves the content empty.
  for (std::size_t at = 0; at < packed.size(); at += kPiece) {
    const std::vector<uint8_t> piece(packed.begin() + static_cast<std::ptrdiff_t>(at),
                                     packed.begin() + static_cast<std::ptrdiff_t>(std::min(packed.size(), at + kPiece)));
    run("update documents_tree set doc_content = doc_content || '\\x" + Hex(piece) + "'::bytea where document_id = " + t);
  }
  run("insert into documents_tree (document_id, dockind_id, doc_name) values (" + r + ", " +
      std::to_string(kReportsKind) + ", 'Отчет')");
  // The report's RMDB property holds the template document's id as text.
  run("insert into doc_properties (document_id, docprop_id, doc_prop_value) values (" + r + ", " +
      std::to_string(kTemplateField) + ", '" + t + "')");
  // The query documents take ids report + 1, report + 2 and so on, one per entry in order. Each
  // gets NAME and SQL_TEXT and a reference from the report through the DOCQUERY-REF-REPQUERY
  // property.
  int32_t q = report;
  for (const ReportQuery& query : queries) {
    const std::string id = std::to_string(++q);
    run("insert into documents_tree (document_id, dockind_id, doc_name) values (" + id + ", " +
        std::to_string(kQueryKind) + ", 'Запрос')");
    run("insert into doc_properties (document_id, docprop_id, doc_prop_value) values (" + id + ", " +
        std::to_string(kNameField) + ", " + Quoted(query.table) + "), (" + id + ", " +
        std::to_string(kSqlField) + ", " + Quoted(query.sql) + ")");
    run("insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values (" + r +
        ", " + std::to_string(kQueriesField) + ", " + id + ")");
  }
}

std::vector<uint8_t> PackedReportTemplate() {
  // Opens the fixture in binary mode and answers the bytes PackStream makes of it.
  std::ifstream in(jet::testing::FixturePath("report-template.mdb"), std::ios::binary);
  return core::PackStream(in).Bytes();
}

// Deflates the same 1 MiB zero buffer again and again, so memory holds one buffer and the output,
// never `bytes` of input. For example, 2.5 MiB goes in as pieces of 1, 1 and 0.5 MiB.
std::vector<uint8_t> PackedZeros(uint64_t bytes) {
  z_stream z{};
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  const std::vector<uint8_t> zeros(1 << 20);
  std::vector<uint8_t> packed;
  uint8_t out[1 << 16];
  for (uint64_t left = bytes;;) {
    const uint64_t piece = std::min<uint64_t>(left, zeros.size());
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(piece);
    left -= piece;
    // Z_FINISH goes only with the last piece. When `bytes` is 0, the first and only piece is empty
    // and finishes at once, giving a stream that inflates to nothing.
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    // Drains output in 64 KiB blocks until deflate leaves room in one, which means it holds
    // nothing more for this input.
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      rc = deflate(&z, flush);
      packed.insert(packed.end(), out, out + (sizeof out - z.avail_out));
    } while (z.avail_out == 0);
    // Z_STREAM_END comes only after Z_FINISH, so this ends the loop once the last piece is fully
    // written.
    if (rc == Z_STREAM_END) break;
  }
  // Frees the stream's internal state; `packed` already holds every output byte.
  deflateEnd(&z);
  return packed;
}

}  // namespace talvex::testing
