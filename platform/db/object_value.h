#pragma once
// ObjectValue: an instance of an Oracle object type or collection type, to bind to a variable
// of type otObject (Query::BindObject) and to read back after a PL/SQL block or package call.
//
//   ObjectValue ids(session, "\"T_NUMBER_LIST\"");   // the type is read from the database
//   ids.AppendElement(12);
//   ObjectValue values(session, "T_DOCF_PROP_VALUES");
//   ... after the call:
//   for (int i = 0; i < values.ElementCount(); ++i)
//     use(values.ObjElement(i).Attr("doc_prop_value#multi_0").AsString());
//
// In the database an object type is a composite type and a collection type an array or a
// domain over one; attributes and elements may be objects and collections again. Attribute
// names ignore case. Collection elements are indexed from 0 (Oracle counts from 1).
//
// NULL: an instance is atomically NULL or not; attributes and elements may be NULL on their own.
// A new instance is not NULL, its attributes are NULL and its collections empty. Writing an
// attribute or element, or reaching a nested instance through a non-const reference, makes the
// instance not NULL; read through a const reference to leave it as it is. Values are converted
// to the attribute's or element's type (DbError when that makes no sense); the empty text is
// NULL, as in Oracle. Copies are deep.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/value.h"

namespace talvex::db {

class Session;

namespace internal {
struct ObjectType;
struct ObjectLiteral;
}  // namespace internal

class ObjectValue {
 public:
  // An instance without a type, good only to be assigned a typed one.
  ObjectValue();
  // A new instance of the named type (as written in SQL; "T_STRING_LIST" in double quotes is
  // t_string_list). OracleError ORA-04043 when the type does not exist; DbError when it is
  // neither an object nor a collection type. Runs catalog queries the first time a session
  // meets a type.
  ObjectValue(Session& session, std::string_view type_name);
  ~ObjectValue();
  ObjectValue(const ObjectValue&);
  ObjectValue(ObjectValue&&) noexcept;
  ObjectValue& operator=(const ObjectValue&);
  ObjectValue& operator=(ObjectValue&&) noexcept;

  // The type as the database names it ("t_number_list"); empty without a type.
  const std::string& TypeName() const;
  bool IsObject() const;
  bool IsCollection() const;

  bool IsNull() const;
  // Makes the instance atomically NULL.
  void SetNull();
  // Makes the instance not NULL with every attribute NULL, or an empty collection.
  void Clear();

  // Object attributes. DbError for an unknown name, for Attr/SetAttr on an attribute that is
  // an object or collection, and for ObjAttr on one that is not.
  int AttrCount() const;
  std::string AttrName(int index) const;
  bool AttrIsNull(std::string_view name) const;
  Value Attr(std::string_view name) const;
  void SetAttr(std::string_view name, const Value& value);
  const ObjectValue& ObjAttr(std::string_view name) const;
  ObjectValue& ObjAttr(std::string_view name);

  // Collection elements, from 0. DbError for an index out of range, for Element/SetElement
  // on a collection of objects or collections (only NULL may be set or appended there), and
  // for ObjElement on a collection of plain values.
  int ElementCount() const;
  bool ElementIsNull(int index) const;
  Value Element(int index) const;
  void SetElement(int index, const Value& value);
  const ObjectValue& ObjElement(int index) const;
  ObjectValue& ObjElement(int index);
  void AppendElement(const Value& value);
  // Appends a new not-NULL element of a collection of objects or collections and returns it.
  ObjectValue& AppendObject();

 private:
  friend struct internal::ObjectLiteral;
  explicit ObjectValue(std::shared_ptr<const internal::ObjectType> type);

  const internal::ObjectType& Type(const char* what) const;
  int AttrIndex(std::string_view name) const;
  int ElementIndex(int index) const;
  void Assign(const Value& value);  // a plain-value node

  std::shared_ptr<const internal::ObjectType> type_;
  bool null_ = false;
  Value value_;                        // the value of a plain attribute or element
  std::vector<ObjectValue> children_;  // attributes in order, or elements
};

}  // namespace talvex::db
