#pragma once
// One level of the tree of permission owners, as the kernel and the documents object list it.
#include <cstdint>

#include "platform/variant/variant.h"

namespace talvex::db {
class Session;
}

namespace talvex::archive {

// The contacts-tree items right below `parent` that may own permissions: organisations (0),
// departments (1), contacts (3) and groups (5, shown as departments, 2). Their rows go into
// `list` as a compressed table: CT_ITEM_ID integer, ITEM_KIND byte, DISPLAY string,
// HAS_CHILDREN byte (1 when an item of those kinds lies right below). Answers the number of
// rows; none (a leaf) leaves `list` alone. Throws what the database throws.
int32_t PermOwnersLevel(db::Session& session, int32_t parent, Variant& list);

}  // namespace talvex::archive
