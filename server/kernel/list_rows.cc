#include "server/kernel/list_rows.h"

#include "platform/db/query.h"

namespace talvex::kernel {

int32_t RowsToList(db::Query& q, const std::vector<uint8_t>& kinds,
                   const std::function<void(core::TAnyArray&)>& row, Variant& out) {
  core::TAnyArray list = core::TAnyArray::CreateTyped(kinds, core::NullAware::kOn);
  q.Close();
  q.Execute();
  for (; !q.Eof(); q.Next()) row(list);
  q.Close();
  out = list.SaveToVariant(true);
  return list.Count();
}

int32_t IntField(const db::Query& q, const char* name) {
  return static_cast<int32_t>(q.Field(name).AsInteger());
}

std::string TextField(const db::Query& q, const char* name) { return q.Field(name).AsString(); }

double DateSerial(const db::Query& q, const char* name) { return q.Field(name).AsDate().serial; }

Variant DateField(const db::Query& q, const char* name) {
  return Variant::Date(DateSerial(q, name));
}

}  // namespace talvex::kernel
