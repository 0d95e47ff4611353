#pragma once
// TUserManager: the contacts tree object, one per client; RegisterUser binds it to the
// client's "Kernel" session (it registers nothing in DOCUMENTS).
//
// Every operation answers -202 before registration. Readers answer 0 with their list or value,
// -202 when they find no row (the outs untouched); writers commit the client's session (and so
// the pending work of its other objects) on success, and roll it back on failure. A failure
// answers -201 and goes to the server log only (user_manager_steps.h).
//
// Cards: a caller whose role is not the administrators' (847) may write only its own card, and
// only with its stored role and login; deleting a contact is the administrators' alone. The
// schema's guards decide, on a guard session, for the caller the users registry names.
// Passwords are written as given and never read back: the card's PASSWORD cell is empty.
//
// Threads: one call at a time per object (the broker's rule), so the object needs no lock.
#include <cstdint>
#include <string>

#include "server/registration/registered_object.h"
#include "server/remote/user_manager_interface.h"

namespace talvex::directory {

class TUserManager final : public registration::RegisteredObject<remote::IUserManager> {
 public:
  TUserManager() : RegisteredObject("UserManager") {}

  // The tree (user_manager_tree.cc). Interface kinds 1, 2, 3 are stored as 1, 5, 3 (another
  // kind as none); a level reports 1, 2, 3 and 4 (a contact with a role), leaving out items of
  // no kind and deleted users, whose marked logins still count among their parent's children.
  int32_t GetClientsTreeLevel(int32_t parent, Variant& list) override;
  int32_t InsertContact(int32_t parent, int32_t item_kind, const std::string& display,
                        int32_t& ct_item_id) override;
  int32_t UpdateContactParent(int32_t ct_item_id, int32_t parent) override;
  int32_t GetDepartmentInfo(int32_t ct_item_id, Variant& list) override;
  int32_t UpdateDepartment(int32_t ct_item_id, const Variant& list) override;
  int32_t GetClientOwner(int32_t ct_item_id, int32_t& parent) override;

  // Cards and users (user_manager_cards.cc).
  int32_t GetContactInfo(int32_t ct_item_id, Variant& list) override;
  // Row 0: names, sex, birthday, login, password, role (-1: not a user, which clears login
  // and password too), Windows logon, user and domain. An empty password keeps the stored one.
  int32_t UpdateContact(int32_t ct_item_id, const Variant& list) override;
  // The schema's delete_contact: the contact's item goes, or its login is marked when it has
  // current events. `emsg` holds the failure's text.
  int32_t DeleteContact(int32_t ct_item_id, std::string& emsg) override;
  // The number of users of the role (0 with `list` untouched when none).
  int32_t GetUserRoleList(int32_t role_id, Variant& list) override;

  // E-mail addresses (user_manager_mail.cc).
  int32_t GetContactMailList(int32_t ct_item_id, Variant& list) override;
  int32_t InsertContactMail(int32_t ct_item_id, const Variant& list, int32_t& mail_id) override;
  int32_t UpdateContactMail(int32_t mail_id, int32_t ct_item_id, const Variant& list) override;
  int32_t DeleteContactMail(int32_t mail_id, int32_t ct_item_id) override;

  // Work modules (user_manager_work_modules.cc), as codes of 'Contact_WS'.
  int32_t GetContactWSList(int32_t ct_item_id, Variant& list) override;
  // Replaces them all with the list's rows (code, autorun) in one transaction.
  int32_t UpdateContactWSList(int32_t ct_item_id, const Variant& list) override;
};

}  // namespace talvex::directory
