#include "server/value_save/save_collections.h"

#include <string_view>
#include <utility>

#include "platform/text/utf.h"
#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"

namespace talvex::value_save {
namespace {

constexpr std::size_t kValueChars = 1500;

std::string Cell(const core::TAnyArray& rows, int32_t row, int32_t col) {
  return col < rows.TypesCount() ? VarToStr(rows.GetValue(row, col)) : std::string();
}

}  // namespace

bool IsValueMode(int32_t mode) {
  switch (mode) {
    case 1: case 4: case 5: case 6: case 7: case 10: case 11:
      return true;
    default:
      return false;
  }
}

SaveBuilder::SaveBuilder(db::Session& session, std::size_t piece_chars,
                         std::function<void(const std::string&)> line)
    : session_(session), piece_chars_(piece_chars), line_(std::move(line)), current_(Empty()) {}

SaveCollections SaveBuilder::Empty() const {
  return {db::ObjectValue(session_, "T_DOCF_PROP_VALUES"),
          db::ObjectValue(session_, "T_DOCF_PROP_VAR_LIST"),
          db::ObjectValue(session_, "T_DOCF_REF_VALUE_LIST")};
}

void SaveBuilder::AddValues(const core::TAnyArray& rows, int32_t document_id,
                            int32_t docprop_id, const std::string& id_text,
                            const std::string& prop_text) {
  for (int32_t plural = 0; plural < rows.Count(); ++plural) {
    const std::string value = Cell(rows, plural, 0);
    const std::string upper = Cell(rows, plural, 1);
    const std::string lower = Cell(rows, plural, 2);
    line_("**Модификация значения: ID=" + id_text + " PROP=" + prop_text);
    line_(std::string(text::Utf8Prefix(value, piece_chars_)));
    line_(upper);
    line_(lower);
    db::ObjectValue& element = current_.values.AppendObject();
    element.SetAttr("DOCUMENT_ID", document_id);
    element.SetAttr("DOCPROP_ID", docprop_id);
    element.SetAttr("PLURAL", plural);
    if (value.empty() && upper.empty() && lower.empty()) {
      for (const char* part : {"doc_prop_value#multi_0", "doc_prop_value#multi_1",
                               "doc_prop_value#multi_2"}) {
        element.SetAttr(part, db::Value());
      }
      continue;
    }
    element.SetAttr("doc_prop_value#multi_0", std::string(text::Utf8Prefix(value, kValueChars)));
    element.SetAttr("doc_prop_value#multi_1", upper);
    element.SetAttr("doc_prop_value#multi_2", lower);
    if (text::Utf8Length(value) <= kValueChars) continue;
    std::string_view rest = value;
    for (int32_t order = 1; !rest.empty(); ++order) {
      const std::string_view piece = text::Utf8Prefix(rest, piece_chars_);
      db::ObjectValue& var = current_.pieces.AppendObject();
      var.SetAttr("DOCUMENT_ID", document_id);
      var.SetAttr("DOCPROP_ID", docprop_id);
      var.SetAttr("PLURAL", plural);
      var.SetAttr("ORDER_NUM", order);
      var.SetAttr("DOC_PROP_CLOB", std::string(piece));
      rest.remove_prefix(piece.size());
    }
  }
}

void SaveBuilder::AddReferences(const core::TAnyArray& rows, int32_t document_id,
                                int32_t docprop_id, const std::string& id_text,
                                const std::string& prop_text) {
  for (int32_t row = 0; row < rows.Count(); ++row) {
    const Variant target = rows.GetValue(row, 0);
    const Variant flag = rows.GetValue(row, 1);
    line_("**Модификация ссылки: ID=" + id_text + " PROP=" + prop_text);
    line_(VarToStr(target));
    line_(VarToStr(flag));
    db::ObjectValue& ref = current_.refs.AppendObject();
    ref.SetAttr("docsource_id$", document_id);
    ref.SetAttr("docpropsource_id$", docprop_id);
    ref.SetAttr("doctarget_id$", target.ToInt32());
    ref.SetAttr("ACTION", flag.ToInt32() == 0 ? 1 : -1);
  }
}

void SaveBuilder::AddByMode(int32_t mode, const core::TAnyArray& rows, int32_t document_id,
                            int32_t docprop_id, const LineNames& names) {
  if (mode == kReferenceMode) {
    AddReferences(rows, document_id, docprop_id, names.ref_id, names.ref_prop);
  } else if (IsValueMode(mode)) {
    AddValues(rows, document_id, docprop_id, names.value_id, names.value_prop);
  }
}

SaveCollections SaveBuilder::Take() {
  return std::exchange(current_, Empty());
}

}  // namespace talvex::value_save
