#include "platform/db/bind_variable.h"

#include "platform/db/errors.h"
#include "platform/db/field_value.h"
#include "platform/db/object_literal.h"
#include "platform/db/object_value.h"

namespace talvex::db::internal {

Value ParameterValue(const BindVariable& variable) {
  switch (variable.type) {
    case otObject: {
      if (variable.object == nullptr) throw DbError("Variable " + variable.name + " has no object bound");
      const std::optional<std::string> text = ObjectLiteral::Write(*variable.object);
      return text ? Value(*text) : Value();
    }
    case otCursor:
      if (variable.cursor == nullptr) throw DbError("Variable " + variable.name + " has no cursor query bound");
      return Value();
    default: return variable.value;
  }
}

void StoreText(std::optional<std::string_view> text, DataType field_type, BindVariable* variable) {
  switch (variable->type) {
    case otObject:
      if (variable->object == nullptr) throw DbError("Variable " + variable->name + " has no object bound");
      if (text) {
        ObjectLiteral::Read(*text, variable->object);
      } else {
        variable->object->SetNull();
      }
      return;
    case otCursor: variable->value = text ? Value(std::string(*text)) : Value(); return;
    default: variable->value = text ? ConvertToType(ParseFieldText(*text, field_type), variable->type) : Value();
  }
}

}  // namespace talvex::db::internal
