#pragma once
// One database for a suite of wrapper tests: a session on it, the smallest rows the package
// routines need to show their behaviour, and the user 5 registered in DOCUMENTS.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/owner_session.h"
#include "platform/testing/test_database.h"
#include "server/core/packages/documents_package.h"
#include "server/core/sessions/registration_key.h"

namespace talvex::core {

class PackagesTest : public ::testing::Test {
 protected:
  static constexpr int kUser = 5;
  static constexpr int kRole = 30;
  static constexpr int kKind = 20;
  static constexpr int kCreated = 10, kDeleted = 11, kReceived = 12, kSaved = 14;

  static void SetUpTestSuite() {
    database_ = std::make_unique<testing::TestDatabase>();
    {
      // The fixture gives contacts their logins and roles, which only the schema's owner writes.
      db::Session owner;
      talvex::testing::LogOnAsOwner(owner, database_->conninfo());
      db::Query q(&owner);
      for (const char* sql : kFixture) {
        q.SetSQL(sql);
        q.Execute();
      }
      owner.Commit();
    }
    core::TakeRegistrationKeysAtLogOn();
    session_ = std::make_unique<db::Session>();
    session_->LogOn(talvex::testing::ServerRole(), "", database_->conninfo());
    TDocumentsPackage documents;
    documents.SetSession(session_.get());
    documents.RegisterUser(kUser, 1);
  }
  static void TearDownTestSuite() {
    session_.reset();
    database_.reset();
  }

  static void Run(const std::string& sql) {
    db::Query q(session_.get());
    q.SetSQL(sql);
    q.Execute();
  }
  static db::Value One(const std::string& sql) {
    db::Query q(session_.get());
    q.SetSQL(sql);
    q.Execute();
    return q.Eof() ? db::Value() : q.Field(0);
  }

  static inline std::unique_ptr<testing::TestDatabase> database_;
  static inline std::unique_ptr<db::Session> session_;

 private:
  static constexpr const char* kFixture[] = {
      // The fixture's vocabularies in place of the seed's (names are unique in any case).
      "delete from vocab_vocabs",
      "insert into vocab_vocabs (vocab_id, vocab_name) values (1, 'Doc_EventKind'),"
      " (2, 'Doc_Kind'), (3, 'Contact_Role'), (4, 'Colors')",
      "insert into vocabs (value_id, vocab_id, code, parent, name, value) values"
      " (10, 1, 1, 0, 'created', 'Создан'), (11, 1, 2, 0, 'deleted', 'Удален'),"
      " (12, 1, 3, 0, 'received', 'Получен'), (13, 1, 4, 0, 'sent', 'Отправлен'),"
      " (14, 1, 5, 0, 'saved', 'Сохранен'), (20, 2, 1, 0, 'KIND1', 'Вид 1'),"
      " (30, 3, 1, 0, 'ADMIN', 'Администратор'), (40, 4, 1, 0, 'red', 'Красный'),"
      " (41, 4, 2, 40, 'dark', 'Тёмный')",
      "insert into clients_tree (ct_item_id, parent, display) values (5, 0, 'User Five'),"
      " (6, 5, 'User Six')",
      "insert into contacts (ct_item_id, login, user_role) values (5, 'five', 30), (6, 'six', 30)",
      "insert into documents_tree (document_id, parent, doc_name, doc_descr, dockind_id) values"
      " (100, 0, '/\\', 'doc one', 20), (101, 0, '/\\', 'doc two', 20),"
      " (102, 0, 'letter.txt', 'a file', null), (103, 0, '/\\', 'doc three', 20),"
      " (104, 0, '/\\', 'doc four', 20)",
      "insert into doc_events (docevent_id, doceventkind_id, document_id, event_user, settled,"
      " history) values (1001, 12, 102, 5, 1, 0), (1002, 10, 101, 5, 0, 0)",
      "insert into doc_formz_permissions (docfpermission_id, dockind_id, doceventkind_id,"
      " docprop_id, userrole_id, permission) values (901, 20, 10, null, 30, 263),"
      " (902, 20, 10, 1, 30, 3)",
      "insert into doc_formz_trace (docfpermission_id, doceventkind_id, dockind_id, canuser)"
      " values (901, 14, 20, 1)",
      "insert into doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_descr,"
      " docprop_kind, docprop_object, show_order) values (1, 20, 'Color', 'color', 1, 'Colors', 1),"
      " (2, 20, 'Ref', 'ref', 9, null, 2), (3, 21, 'Line', 'RESX', 12, '20', 1)",
      "insert into resources (rs_id, rs_parent, name, descr) values (1, 0, 'Plant', 'PLANT'),"
      " (2, 1, 'Shop', 'SHOP'), (3, 2, 'Line', 'RESX')",
      "insert into doc_folders_forest (docfolder_id, parent, docfolder_name, usercode) values"
      " (1, 0, 'Home', 5), (2, 1, 'Inbox', null), (3, 1, 'Work', null), (4, 0, 'Other', 6)",
      "insert into doc_properties (document_id, docprop_id, repeat, plural, multi, doc_prop_value,"
      " doc_prop_clob) values (100, 1, 0, 0, 0, 'red', null), (100, 1, 0, 0, 1, 'm1', null),"
      " (100, 1, 0, 0, 2, 'm2', null), (100, 1, 0, 1, 0, 'lo', 'long text')",
      "insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values"
      " (100, 2, 101)",
  };
};

}  // namespace talvex::core
