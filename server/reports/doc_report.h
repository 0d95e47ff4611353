#pragma once
// TDocReport: one report run. A client configures it with a report template document
// (SetConfig: the template's PRINT-EMPTY flag and MEDIAFILTER content), optionally a default
// head kind and criteria rows, then asks for the body of each head document and at the end for
// the name index. The run walks each head document and, level by level, the documents its
// references point to, as far as the media filter allows and the criteria accept, and writes
// what it finds as a report stream (report_stream.h).
//
// The name table, the kind cache, the criteria and the criteria echo live for the whole run:
// name indexes grow across all bodies, and the index section covers every name used since the
// run began. Each body holds only the records of its call.
//
// The run catches nothing: a database error (a document without a current status), a number
// that a numeric comparison cannot read, a full name table or a filter block that is not
// there fails the call. Threads: one call at a time.
//
// What the run holds between and during its calls is charged to the memory of the calls of the
// client that made it (platform/call) before it is made: the media filter (and its inflated
// content while it is read), the stream's room as it grows. Past the user's share or the total
// the call fails with ORA-04030.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/call/call_memory.h"
#include "platform/text/datetime.h"
#include "server/reports/criteria.h"
#include "server/reports/doc_model.h"
#include "server/reports/doc_table_names.h"
#include "server/reports/media_filter.h"
#include "server/reports/report_stream.h"

namespace talvex::reports {

class TDocReport {
 public:
  // The most criteria a run holds: more would need more echo names than a name table holds.
  static constexpr size_t kMaxCriteria = 65535;
  // References are followed below this depth (a head document is at depth 0).
  static constexpr int FMaxDepth = 32;

  // Protocol lines go to the protocol of the client at `user_num`.
  TDocReport(TDocProvider& provider, int32_t user_num);
  ~TDocReport();

  // Reads the template document's PRINT-EMPTY (every value but "0" writes empty fields) and
  // MEDIAFILTER settings and restarts the counters; `delimiter` (UTF-8) stands for the decimal
  // point in date numbers. Keeps the name table and the criteria.
  void SetConfig(int32_t template_id, const std::string& delimiter);
  // The kind of `document_id` becomes the kind of every head document.
  void SetDefaultHead(int32_t document_id);
  // Appends criteria rows: all of them, or none and std::range_error when the run would hold
  // more than kMaxCriteria.
  void AddCriteria(std::vector<TCriteriaQuery> rows);
  // Writes the body of a head document into the stream.
  void WriteBody(int32_t head_id);
  // Writes the index section into the stream and the summary line into the protocol.
  void Finish();

  // Empties the stream and lets its room go.
  void ClearStream() { FStream.Clear(); }
  const std::string& Stream() const { return FStream.Bytes(); }

 private:
  void WriteDocument(int32_t document_id, TDoc& doc, size_t block, bool load_head);
  void WriteCriteriaEcho(const TDocHead& head);
  // Whether a criterion of the head's kind rejects one of the document's value rows.
  bool Rejected(TDoc& doc, int32_t document_id, const std::vector<size_t>& criteria);
  // The field of a plain, vocabulary or computed property and its further rows.
  void WriteValue(TDoc& doc, const TDocProperty& prop, TDocValue& value);
  // A field record, or nothing for a blank text unless empty fields are printed.
  void WriteField(uint16_t name, uint16_t format, const std::string& text);
  TDoc& PushDoc();
  void PopDoc();
  const TTreeFltrBlock& Block(size_t block) const;
  void Protocol(const std::string& text) const;

  TDocProvider& FProvider;
  const int32_t FUserNum;
  TDocHeads FHeads;
  std::vector<std::unique_ptr<TDoc>> FDocs;  // one reader per level, entry 0 the head's
  int FDepth = 0;
  int FTop = 0;
  bool FEchoWritten = false;
  bool FDefaultHead = false;
  ReportStream FStream;
  call::Charge FStreamHeld;  // the stream's room
  TDocTableNames FNames;
  std::vector<TCriteriaQuery> FCriteria;
  // Kind name -> its criteria's positions in FCriteria, in order.
  std::unordered_map<std::string, std::vector<size_t>> FKindCriteria;
  std::string FDelimiter;
  int32_t FDocCount = 0;
  int32_t FHeadCount = 0;
  text::TDateTime FStartTime = 0;
  bool FPrintEmpty = true;
  TDocReportFltr FFilter;
  call::Charge FFilterHeld;  // the most the filter holds
};

}  // namespace talvex::reports
