// The display names of resource tree rows.
#include <set>
#include <string>

#include "platform/db/query.h"
#include "platform/text/strings.h"
#include "server/directory/resources.h"
#include "server/resource_lookups/resource_lookups.h"

namespace talvex::directory {
namespace {

constexpr char kDisplayFailure[] =
    "1132. SQL Ошибка при формировании наименования реквизита \"Дерево ресурсов\" : ";
constexpr char kNoName[] = "[без названия]";

// What a format shows: the name (its tens digit) and the path (its units digit). A format of
// three characters (100 to 999) is read digit by digit, as StrToInt reads each: -10 to -99
// fail; any other shows the name alone.
struct Format {
  bool name = true;
  bool path = false;
};

Format ReadFormat(int32_t rs_format) {
  const std::string text = std::to_string(rs_format);
  if (text.size() != 3) return {};
  int digits[3];
  for (int i = 0; i < 3; ++i) digits[i] = text::StrToInt(text.substr(i, 1));
  return {digits[1] != 0, digits[2] != 0};
}

// A resource as the display reads it: its name trimmed ("[без названия]" when empty) and its
// system name trimmed; `found` false, and both empty, when the statement gave no row.
struct DisplayRow {
  bool found = false;
  int32_t rs_id = 0;
  int32_t parent = 0;
  std::string name;
  std::string descr;
};

DisplayRow ReadRow(db::Query& q) {
  q.Execute();
  DisplayRow row;
  if (!q.Eof()) {
    row.found = true;
    row.rs_id = static_cast<int32_t>(q.Field("RS_ID").AsInteger());
    row.parent = static_cast<int32_t>(q.Field("PARENT").AsInteger());
    row.name = std::string(text::Trim(q.Field("NAME").AsString()));
    if (row.name.empty()) row.name = kNoName;
    row.descr = std::string(text::Trim(q.Field("DESCR").AsString()));
  }
  q.Close();
  return row;
}

}  // namespace

// The path is the name of the highest ancestor the statement still finds, followed by "/"
// (each step replaces it). A parent met again, a loop that any client can make with
// UpdateResource, ends the walk with the path so far.
int32_t TResources::GetResTreeDisplayValue(const std::string& rs_namevar, int32_t rs_format,
                                           std::string& rs_display) {
  return ops_.Guarded(kFailed, kDisplayFailure, nullptr, [&](db::Session& session) {
    const Format format = ReadFormat(rs_format);
    db::Query q;
    ops_.Prepare(q, session, "qGetResTreeDisplayValue", {{"DESCR", rs_namevar}});
    const DisplayRow row = ReadRow(q);
    std::string path;
    if (format.path) {
      std::set<int32_t> seen;
      if (row.found) seen.insert(row.rs_id);
      for (int32_t parent = row.parent; parent > 0 && seen.insert(parent).second;) {
        ops_.Prepare(q, session, "qGetResTreeDisplayParent", {{"RS_ID", parent}});
        const DisplayRow up = ReadRow(q);
        if (!up.found) break;
        path = up.name + "/";
        parent = up.parent;
      }
    }
    rs_display = path + (format.name ? row.name + " (" + row.descr + ")" : row.descr);
    return 0;
  });
}

int32_t TResources::GetResTreeMaskedDisplayValue(const std::string& descr,
                                                 const std::string& tdescr, int32_t binary_mask,
                                                 std::string& display) {
  if (Session() == nullptr) return kNotFound;
  return resource_lookups::GetResTreeMaskedDisplayValue(hierarchy_.get(), descr, tdescr,
                                                        binary_mask, display)
      .status;
}

}  // namespace talvex::directory
