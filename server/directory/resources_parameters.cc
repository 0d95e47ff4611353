// The parameters of resources: kinds, lists, new parameters, the parameter editor's save and
// the permitted values; the kinds' upkeep and the clean-up of nameless parameters.
#include <exception>
#include <string>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/core/tables/row_array.h"
#include "server/directory/resources.h"
#include "server/directory/resources_operations.h"

namespace talvex::directory {
namespace {

using core::akInteger;
using core::akString;

// The columns of a resource's own parameters; its ancestors' are the first 19.
const std::vector<uint8_t> kParameterKinds = {
    akInteger, akString,  akString,  akInteger, akString,  akString, akString,
    akInteger, akInteger, akInteger, akInteger, akInteger, akString, akString,
    akString,  akInteger, akString,  akInteger, akInteger, akString, akString,
    akInteger, akInteger, akInteger, akInteger, akString};
constexpr std::size_t kInheritedColumns = 19;

constexpr int32_t kSaved = 1;
constexpr int32_t kSaveFailed = -1114;
// A code name that a parameter of another type has, met by an insert or an update: the
// database's error number, negated.
constexpr int kInsertCodeNameTaken = 20020;
constexpr int kUpdateCodeNameTaken = 20021;

// The operation codes of the editor's rows (element 0).
enum RowCode { kInsert = 1, kUpdate = 2, kDelete = 3, kNameRow = 4 };

db::Value Element(const Variant& row, int32_t index) {
  return core::BindValue(core::RowElement(row, index));
}
// Element 5: the unit, -1 for none.
db::Value Unit(const Variant& row) {
  const Variant& unit = core::RowElement(row, 5);
  if (unit.IsNumeric() && unit.ToDouble() == -1) return db::Value();
  return core::BindValue(unit);
}
// The resource's name settings for the parameter, elements 7 to 14 but 9 (the code name).
Binds NameSettings(const Variant& row) {
  return {{"RS_IDENT", Element(row, 7)},     {"RS_IDENT_ORDER", Element(row, 8)},
          {"NAME_PREFIX", Element(row, 10)}, {"NAME_SUFFIX", Element(row, 11)},
          {"SHOW_NULL", Element(row, 12)},   {"NULL_VALUE", Element(row, 13)},
          {"MU_VISIBLE", Element(row, 14)}};
}
// `binds` followed by the name settings, read after them (a short row fails at its first
// missing element).
Binds WithNameSettings(Binds binds, const Variant& row) {
  Binds settings = NameSettings(row);
  binds.insert(binds.end(), settings.begin(), settings.end());
  return binds;
}

}  // namespace

int32_t TResources::GetEntGroup(int32_t eg_id, Variant& list) {
  return ops_.Run(ops::kGetEntGroup, {{"GP", eg_id}}, {&list});
}

int32_t TResources::LoadParameters(int32_t rs_id, Variant& list, Variant& listparent) {
  return ops_.Guarded(ops::kGetEntGroup.failure, ops::kGetEntGroup.message, nullptr,
                      [&](db::Session& session) {
                        Variant own;
                        Variant inherited;
                        db::Query q;
                        ops_.Prepare(q, session, "QGetParameters", {{"RS_ID", rs_id}});
                        const int32_t rows = core::QueryToAnyArray(q, kParameterKinds, own);
                        ops_.Prepare(q, session, "QGetParentParameters", {{"RS_ID", rs_id}});
                        core::QueryToAnyArray(
                            q,
                            std::vector<uint8_t>(kParameterKinds.begin(),
                                                 kParameterKinds.begin() + kInheritedColumns),
                            inherited);
                        list = std::move(own);
                        listparent = std::move(inherited);
                        return rows;
                      });
}

int32_t TResources::NewResourceParameter(int32_t rs_id, int32_t Parameter_Type_id,
                                         std::string& code_name, std::string& emsg) {
  return ops_.Run(ops::kNewResourceParameter,
                  {{"RS_ID", rs_id}, {"PARAMETER_TYPE_ID", Parameter_Type_id}},
                  {nullptr, &code_name, &emsg});
}

// Row by row; the first failure ends the call. Its status tells a code name taken from the
// statement that failed in this call (the statements' last errors are this call's alone); the
// entry ends with the error number of the update statement, 0 when no update failed.
int32_t TResources::SaveParameters(const Variant& list, std::string& emsg) {
  return ops_.Guarded(kSaveFailed, nullptr, &emsg, [&](db::Session& session) -> int32_t {
    emsg.clear();
    int insert_error = 0;
    int update_error = 0;
    auto run = [&](const char* statement, const Binds& binds, int* error) {
      db::Query q;
      ops_.Prepare(q, session, statement, binds);
      try {
        q.Execute();
      } catch (const db::OracleError& e) {
        if (error != nullptr) *error = e.ErrorCode();
        throw;
      }
    };
    try {
      bool names_cleared = false;
      // A value that is no array fails here, as reading its bounds does.
      const std::vector<Variant>& rows = list.Elements();
      for (const Variant& row : rows) {
        switch (core::RowElement(row, 0).ToInt32()) {
          case kInsert:
            run("QInsertParameter",
                WithNameSettings({{"PARAMETERTYPE_ID", Element(row, 2)},
                                  {"NAME", Element(row, 3)},
                                  {"DESCR", Element(row, 4)},
                                  {"MU_ID", Unit(row)},
                                  {"RS_ID", Element(row, 6)},
                                  {"CODE_NAME", Element(row, 9)},
                                  {"PARAM_ID", db::Value()}},
                                 row),
                &insert_error);
            session.Commit();
            break;
          case kUpdate:
            run("QUpdateParameter",
                WithNameSettings({{"PARAM_ID", Element(row, 1)},
                                  {"PARAMETER_KIND", Element(row, 2)},
                                  {"NAME", Element(row, 3)},
                                  {"DESCR", Element(row, 4)},
                                  {"MU_ID", Unit(row)},
                                  {"CODE_NAME", Element(row, 9)},
                                  {"DOCPROP_KIND", Element(row, 15)},
                                  {"DOCPROP_OBJECT", Element(row, 16)},
                                  {"DOCPROP_SQL", Element(row, 17)},
                                  {"DOCPROP_MULTI", Element(row, 18)},
                                  {"DOC_FORMAT", Element(row, 19)},
                                  {"DOCPROP_RULE_PARENT", Element(row, 20)},
                                  {"DOCPROP_RULE_CHILD", Element(row, 21)},
                                  {"DEFAULT_VALUE", Element(row, 22)},
                                  {"DOCPROP_FPATH", Element(row, 23)}},
                                 row),
                &update_error);
            session.Commit();
            break;
          case kDelete:  // stays pending
            run("QDeleteParameter", {{"PARAM_ID", Element(row, 1)}}, nullptr);
            break;
          case kNameRow: {
            // The first name row replaces the resource's inherited name settings; a row with a
            // parameter below 0 only clears them.
            const db::Value rs_id = Element(row, 6);
            if (!names_cleared) {
              run("QDeleteNameParameters", {{"RS_ID", rs_id}}, nullptr);
              session.Commit();
              names_cleared = true;
            }
            if (core::RowElement(row, 1).ToInt32() >= 0) {
              run("QUpdateNameParameter",
                  WithNameSettings({{"PARAM_ID", Element(row, 1)}, {"RS_ID", rs_id}}, row),
                  nullptr);
              session.Commit();
            }
            break;
          }
          default:
            break;
        }
      }
      return kSaved;
    } catch (const std::exception& e) {
      emsg = e.what();
      WriteUserProtocol(std::string("1114. SQL Не могу сохранить параметры : ") + e.what() +
                        "Код: " + std::to_string(update_error));
      if (insert_error == kInsertCodeNameTaken) return -kInsertCodeNameTaken;
      if (update_error == kUpdateCodeNameTaken) return -kUpdateCodeNameTaken;
      return kSaveFailed;
    }
  });
}

int32_t TResources::AddCanValue(int32_t param_id) {
  return ops_.Run(ops::kAddCanValue, {{"PARAM_ID", param_id}, {"VALUE_ID", db::Value()}});
}

int32_t TResources::DeleteCanValue(int32_t valueid) {
  return ops_.Run(ops::kDeleteCanValue, {{"VALUEID", valueid}});
}

// The value and its base, upper and lower bounds, joined by ";".
int32_t TResources::UpdateCanValue(int32_t value_id, const std::string& value,
                                   const std::string& base, const std::string& up,
                                   const std::string& down) {
  return ops_.Run(ops::kUpdateCanValue,
                  {{"VALUE", value + ";" + base + ";" + up + ";" + down}, {"VALUE_ID", value_id}});
}

int32_t TResources::InsertParamKind(int32_t rs_id, const std::string& descr, int32_t& ID) {
  return ops_.Run(ops::kInsertParamKind,
                  {{"RS_ID", rs_id}, {"DESCR", descr}, {"CLASS_ID", db::Value()}},
                  {.integer = &ID});
}

int32_t TResources::DeleteParmKind(int32_t class_id) {
  return ops_.Run(ops::kDeleteParmKind, {{"CLASS_ID", class_id}});
}

int32_t TResources::ClearBlankParams() { return ops_.Run(ops::kClearBlankParams, Binds{}); }

}  // namespace talvex::directory
