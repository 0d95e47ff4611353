#pragma once
// Statement sets: the server's fixed statements as data. Each entry holds a statement's name,
// its text and its variables side by side, so that a reader sees the SQL and what it binds at a
// glance, and adding a statement is one entry. Every set registers itself while it lives (sets
// are constants of their modules), so that a check walks every statement the server has
// (platform/testing/statement_check.h): each placeholder declared, each declaration used, and
// each text prepared by the database against the schema.
//
//   const db::StatementSet kUserLog("user log", {
//       {"DeleteLog", "delete from user_log_tmp"},
//       {"InsertLog", "insert into user_log_tmp values (:DATE_STR, :DOCUMENT_ID$)",
//        {{"DATE_STR", db::otString}, {"DOCUMENT_ID$", db::otInteger}}},
//   });
//   kUserLog.Define(query, "InsertLog");
//
// Threads: sets are made before main and read-only after; the registry is safe from any thread.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/data_type.h"

namespace talvex::db {

class Query;
class Session;

// A variable of a statement, declared as Query::DeclareVariable declares it.
struct StatementVariable {
  std::string name;
  DataType type;
  // Substitution variables (otSubst) only: the texts a check puts in their place, each in a
  // run of its own; none means the empty text.
  std::vector<std::string> neutral = {};
  // Declared and absent from the text on purpose (callers set it whatever the text says).
  bool unused = false;
  // Object variables (otObject) only: the type of the instance callers bind, which a check
  // binds a new instance of (a block's function is typed by it).
  std::string object_type = {};
};

// A substitution variable and the texts a check may put in its place.
StatementVariable Substitution(std::string name, std::vector<std::string> neutral = {});
// A variable declared on purpose though the text does not use it.
StatementVariable Unused(std::string name, DataType type);
// An object variable whose callers bind an instance of `type` (as written in SQL).
StatementVariable Object(std::string name, std::string type);

struct StatementDef {
  std::string name;
  std::string text;
  std::vector<StatementVariable> variables = {};

  // Makes `query` this statement: its text, and its variables declared without values (taken
  // at the query's first use: Query::Define).
  void DefineOn(Query& query) const;
};

class StatementSet {
 public:
  // Registers the set until it is destroyed. std::logic_error for two entries of one name.
  StatementSet(std::string name, std::vector<StatementDef> entries);
  ~StatementSet();
  StatementSet(const StatementSet&) = delete;
  StatementSet& operator=(const StatementSet&) = delete;

  const std::string& Name() const { return name_; }
  std::span<const StatementDef> Entries() const { return entries_; }
  // The entry of that name; std::logic_error naming the set and the name when it has none.
  const StatementDef& operator[](std::string_view name) const;
  // query := the entry of that name.
  void Define(Query& query, std::string_view name) const { (*this)[name].DefineOn(query); }
  // Prepares every entry on the session (Query::Prepare), so that a client's first use of
  // them is prepared. REQUIRES: no transaction open on the session.
  void PrepareOn(Session& session) const;

 private:
  std::string name_;
  std::vector<StatementDef> entries_;
};

// The sets registered now, in the order they were made.
std::vector<const StatementSet*> RegisteredStatementSets();

// A set whose entries fill the Query members of a struct of statements, each entry naming its
// member: `Fill` defines them all, so the struct's constructor is one call, and `Members` lists
// them, so that a new entry also follows whatever walks the struct's statements.
template <class Owner>
class StatementTable : public StatementSet {
 public:
  struct Entry {
    Query Owner::*member;
    StatementDef def;
  };

  StatementTable(std::string name, std::vector<Entry> entries)
      : StatementSet(std::move(name), Defs(entries)) {
    for (const Entry& e : entries) members_.push_back(e.member);
  }

  void Fill(Owner& owner) const {
    for (std::size_t i = 0; i < members_.size(); ++i) Entries()[i].DefineOn(owner.*members_[i]);
  }

  // The members the entries fill, in the entries' order.
  std::vector<Query*> Members(Owner& owner) const {
    std::vector<Query*> members;
    members.reserve(members_.size());
    for (Query Owner::*member : members_) members.push_back(&(owner.*member));
    return members;
  }

 private:
  static std::vector<StatementDef> Defs(const std::vector<Entry>& entries) {
    std::vector<StatementDef> defs;
    defs.reserve(entries.size());
    for (const Entry& e : entries) defs.push_back(e.def);
    return defs;
  }

  std::vector<Query Owner::*> members_;
};

}  // namespace talvex::db
