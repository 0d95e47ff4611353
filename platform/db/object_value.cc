/*
 * Holds an instance as a tree shaped by its shared, immutable ObjectType. An object node has one
 * child per attribute, in declaration order, and a collection node has one child per element. A
 * scalar node keeps its converted value in value_ and is NULL when that value is. Other nodes use
 * null_ to mark them NULL. Each mutator, and each non-const accessor, clears null_ only on the
 * node it is called on, so a nested write marks every level that was reached through non-const
 * calls. Children are held by value, so the defaulted copy operations copy the whole tree.
 */
#include "platform/db/object_value.h"

#include <utility>

#include "platform/db/errors.h"
#include "platform/db/field_value.h"
#include "platform/db/object_type.h"

namespace talvex::db {

using internal::ObjectType;
using Kind = internal::ObjectType::Kind;

// A typeless instance reports NULL and throws on any attribute or element access.
ObjectValue::ObjectValue() : null_(true) {}

ObjectValue::ObjectValue(Session& session, std::string_view type_name)
    : ObjectValue(internal::DescribeType(session, type_name)) {}

// Clear builds one NULL slot per attribute, so a new object is not NULL but all its attributes
// are.
ObjectValue::ObjectValue(std::shared_ptr<const ObjectType> type) : type_(std::move(type)) { Clear(); }

ObjectValue::~ObjectValue() = default;
ObjectValue::ObjectValue(const ObjectValue&) = default;
ObjectValue::ObjectValue(ObjectValue&&) noexcept = default;
ObjectValue& ObjectValue::operator=(const ObjectValue&) = default;
ObjectValue& ObjectValue::operator=(ObjectValue&&) noexcept = default;

const std::string& ObjectValue::TypeName() const {
  static const std::string none;
  return type_ != nullptr ? type_->name : none;
}

bool ObjectValue::IsObject() const { return type_ != nullptr && type_->kind == Kind::kObject; }
bool ObjectValue::IsCollection() const { return type_ != nullptr && type_->kind == Kind::kCollection; }

bool ObjectValue::IsNull() const {
  // A typeless node falls through to null_, which is always true for it.
  return type_ != nullptr && type_->kind == Kind::kScalar ? value_.IsNull() : null_;
}

// A NULL object keeps its attributes, all NULL, so that reading one needs no special case.
void ObjectValue::SetNull() {
  // Clear runs first so that attributes are reset to NULL and a collection is emptied before the
  // flag is set.
  Clear();
  null_ = true;
}

void ObjectValue::Clear() {
  null_ = type_ == nullptr;
  value_ = Value();
  children_.clear();
  if (!IsObject()) return;
  children_.reserve(type_->attributes.size());
  for (const ObjectType::Attribute& a : type_->attributes) {
    // The child's constructor has just made it not NULL; it is flagged NULL here so that
    // object-typed attributes also start as NULL.
    children_.emplace_back(ObjectValue(a.type)).null_ = true;
  }
}

const ObjectType& ObjectValue::Type(const char* what) const {
  if (type_ == nullptr) throw DbError(std::string("The instance has no type: ") + what);
  return *type_;
}

int ObjectValue::AttrIndex(std::string_view name) const {
  const ObjectType& type = Type("no attributes");
  if (type.kind != Kind::kObject) throw DbError(type.name + " is not an object type");
  const int index = type.AttributeIndex(name);
  if (index < 0) throw DbError("Type " + type.name + " has no attribute " + std::string(name));
  return index;
}

int ObjectValue::ElementIndex(int index) const {
  const ObjectType& type = Type("no elements");
  if (type.kind != Kind::kCollection) throw DbError(type.name + " is not a collection type");
  if (index < 0 || index >= static_cast<int>(children_.size())) {
    throw DbError("Element index out of range: " + std::to_string(index));
  }
  return index;
}

// Called only on children and new elements, which are always built from a type, so type_ is not
// checked here.
void ObjectValue::Assign(const Value& value) {
  if (type_->kind != Kind::kScalar) {
    // On an object or collection node, only NULL is accepted, and it makes the node atomically
    // NULL.
    if (!value.IsNull()) throw DbError(type_->name + " holds objects or collections, not plain values");
    SetNull();
    return;
  }
  value_ = internal::ConvertToType(value, type_->scalar);
  // Oracle's rule: a zero-length value is NULL.
  const Value::Kind k = value_.kind();
  // ConvertToType throws for values that do not fit; an empty string or an empty byte sequence,
  // once converted, is stored as NULL.
  if ((k == Value::Kind::kString || k == Value::Kind::kBytes) && value_.AsBytes().empty()) value_ = Value();
}

int ObjectValue::AttrCount() const { return IsObject() ? static_cast<int>(children_.size()) : 0; }

std::string ObjectValue::AttrName(int index) const {
  // AttrCount is 0 for anything but an object, so on a collection or a typeless instance every
  // index throws.
  if (index < 0 || index >= AttrCount()) throw DbError("Attribute index out of range: " + std::to_string(index));
  return type_->attributes[index].name;
}

bool ObjectValue::AttrIsNull(std::string_view name) const { return children_[AttrIndex(name)].IsNull(); }

Value ObjectValue::Attr(std::string_view name) const {
  const ObjectValue& a = children_[AttrIndex(name)];
  if (a.type_->kind != Kind::kScalar) throw DbError("Attribute " + std::string(name) + " is an object or collection");
  return a.value_;
}

void ObjectValue::SetAttr(std::string_view name, const Value& value) {
  ObjectValue& a = children_[AttrIndex(name)];
  if (a.type_->kind != Kind::kScalar) throw DbError("Attribute " + std::string(name) + " is an object or collection");
  a.Assign(value);
  // Only this node is marked; its parent stays NULL unless the parent was reached through the
  // non-const ObjAttr.
  null_ = false;
}

const ObjectValue& ObjectValue::ObjAttr(std::string_view name) const {
  const ObjectValue& a = children_[AttrIndex(name)];
  if (a.type_->kind == Kind::kScalar) throw DbError("Attribute " + std::string(name) + " is not an object or collection");
  return a;
}

ObjectValue& ObjectValue::ObjAttr(std::string_view name) {
  // This reuses the const lookup and its checks; casting away const is sound because *this is not
  // const. The returned child remains NULL until something is written into it.
  const ObjectValue& a = std::as_const(*this).ObjAttr(name);
  null_ = false;
  return const_cast<ObjectValue&>(a);
}

int ObjectValue::ElementCount() const { return IsCollection() ? static_cast<int>(children_.size()) : 0; }

bool ObjectValue::ElementIsNull(int index) const { return children_[ElementIndex(index)].IsNull(); }

Value ObjectValue::Element(int index) const {
  const ObjectValue& e = children_[ElementIndex(index)];
  if (e.type_->kind != Kind::kScalar) throw DbError(type_->name + " holds objects or collections, not plain values");
  return e.value_;
}

void ObjectValue::SetElement(int index, const Value& value) {
  // On a collection of objects, Assign accepts only NULL, which makes that element atomically
  // NULL.
  children_[ElementIndex(index)].Assign(value);
  null_ = false;
}

const ObjectValue& ObjectValue::ObjElement(int index) const {
  const ObjectValue& e = children_[ElementIndex(index)];
  if (e.type_->kind == Kind::kScalar) throw DbError(type_->name + " holds plain values, not objects");
  return e;
}

ObjectValue& ObjectValue::ObjElement(int index) {
  const ObjectValue& e = std::as_const(*this).ObjElement(index);
  null_ = false;
  return const_cast<ObjectValue&>(e);
}

void ObjectValue::AppendElement(const Value& value) {
  const ObjectType& type = Type("no elements");
  if (type.kind != Kind::kCollection) throw DbError(type.name + " is not a collection type");
  ObjectValue element(type.element);
  // The element is converted before it is pushed, so a failed conversion leaves the collection
  // unchanged.
  element.Assign(value);
  children_.push_back(std::move(element));
  null_ = false;
}

ObjectValue& ObjectValue::AppendObject() {
  const ObjectType& type = Type("no elements");
  if (type.kind != Kind::kCollection) throw DbError(type.name + " is not a collection type");
  if (type.element->kind == Kind::kScalar) throw DbError(type.name + " holds plain values, not objects");
  null_ = false;
  // The new element is not NULL and its attributes are NULL; later appends may reallocate
  // children_, which invalidates the reference returned here.
  return children_.emplace_back(ObjectValue(type.element));
}

}  // namespace talvex::db
