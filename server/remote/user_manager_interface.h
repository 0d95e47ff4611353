#pragma once
// IUserManager: the interface of the user manager object (the contacts tree with its
// departments, contacts, e-mail addresses and work modules, the members of a role,
// registration and keep-alive). Dual, on IAppServer.
//
// One method per operation, in the interface's order (its wire form is the table of
// user_manager_interface.cc). Every method fails with NotImplemented (the client gets NO_IMPLEMENT)
// until the implementing object overrides it.
#include <cstdint>
#include <string>

#include "platform/orb/app_server.h"
#include "platform/orb/operation.h"
#include "platform/variant/variant.h"

namespace talvex::remote {

inline constexpr char kUserManagerIid[] = "A8FB0020-AA67-4743-A487-D963CA72ECD7";
inline constexpr char kUserManagerRepositoryId[] = "IDL:TalvexServer/IUserManager:1.0";

class IUserManager : public orb::IAppServer {
 public:
  // Lists one level of the contacts tree under a parent. Returns result.
  virtual int32_t GetClientsTreeLevel(int32_t parent, Variant& list);
  // Adds an item of one of three kinds to the contacts tree under a parent; answers its id. Returns
  // result.
  virtual int32_t InsertContact(int32_t parent, int32_t item_kind, const std::string& display,
                                int32_t& ct_item_id);
  // Moves a contacts-tree item under another parent. Returns result.
  virtual int32_t UpdateContactParent(int32_t ct_item_id, int32_t parent);
  // Deletes a contact; emsg carries the error text when it fails. Returns result.
  virtual int32_t DeleteContact(int32_t ct_item_id, std::string& emsg);
  // A department's name and notes. Returns result.
  virtual int32_t GetDepartmentInfo(int32_t ct_item_id, Variant& list);
  // A contact's card. Returns result.
  virtual int32_t GetContactInfo(int32_t ct_item_id, Variant& list);
  // A contact's e-mail addresses and their settings. Returns result.
  virtual int32_t GetContactMailList(int32_t ct_item_id, Variant& list);
  // Updates a department's name and notes. Returns result.
  virtual int32_t UpdateDepartment(int32_t ct_item_id, const Variant& list);
  // Updates a contact's card. Returns result.
  virtual int32_t UpdateContact(int32_t ct_item_id, const Variant& list);
  // Updates one e-mail address of a contact. Returns result.
  virtual int32_t UpdateContactMail(int32_t mail_id, int32_t ct_item_id, const Variant& list);
  // Deletes one e-mail address of a contact. Returns result.
  virtual int32_t DeleteContactMail(int32_t mail_id, int32_t ct_item_id);
  // Adds an e-mail address to a contact; answers its id. Returns result.
  virtual int32_t InsertContactMail(int32_t ct_item_id, const Variant& list, int32_t& mail_id);
  // The parent of a contacts-tree item. Returns result.
  virtual int32_t GetClientOwner(int32_t ct_item_id, int32_t& parent);
  // The codes of the work modules open to the user, with their autorun flags. Returns result.
  virtual int32_t GetContactWSList(int32_t ct_item_id, Variant& list);
  // Updates the codes of the work modules open to the user. Returns result.
  virtual int32_t UpdateContactWSList(int32_t ct_item_id, const Variant& list);
  // Binds this object to the client's user number, contact id and connection and to the client's
  // "Kernel" session. Returns result.
  virtual int32_t RegisterUser(int32_t usernum, int32_t contact_id, int32_t IDConnection);
  // Ends the client's registration.
  virtual void DisconnectUser();
  // Keep-alive notification: the state of the client's entry in the users registry. Returns result.
  // Runs beside a call under way on the object (RunsBeside): safe from any thread meanwhile.
  virtual int32_t UserNotification();
  // Lists the users of a role (id and description); RCode is the number of users found. Returns
  // RCode.
  virtual int32_t GetUserRoleList(int32_t role_id, Variant& list);
};

// The declaration of IUserManager's 19 operations, on IAppServer's.
const orb::InterfaceDecl& UserManagerInterface();

}  // namespace talvex::remote
