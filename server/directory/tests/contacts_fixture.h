#pragma once
// A small contacts tree for the documents object's suites, on ids from `base` up:
//
//   base      organisation (kind 1, a top item)
//   base + 1    department (kind 5) with a top folder of its own
//   base + 2      user (kind 3), login "u<base + 2>"
//   base + 3      user (kind 3), login "u<base + 3>"
//   base + 4    empty grouping item (kind 5)
//   base + 5    user (kind 3) right below the organisation, login "u<base + 5>"
//
// Users have the password "secret" and role 848, and each their top folder (made with the
// contact). The roles 847 (the administrator's) and 848 may do everything in every top folder
// of the tree and in the administrator's; the administrator as a contact holds bits 7 on the
// department's folder.
#include <cstdint>
#include <map>
#include <string>

namespace talvex::directory::testing {

struct ContactsTree {
  int32_t organisation, department, first, second, empty_group, direct;
  // The top folders of the department, the users and the administrator (1002), by contact.
  std::map<int32_t, int32_t> top_folder;
};

// Adds the tree (committed) and answers its ids. `run` runs a statement and commits.
ContactsTree AddContactsTree(int32_t base, std::string (*run)(const std::string&));

inline constexpr char kUserPassword[] = "secret";
inline std::string Login(int32_t contact) { return "u" + std::to_string(contact); }

}  // namespace talvex::directory::testing
