/*
 * Assembles the named statement set "resources", in which each entry pairs a name with SQL text
 * and the type of each bind variable. The entries defined here cover measurement units and their
 * conversion rules, the resource tree, resource parameters with their permitted values, and the
 * tree's display names; the process model's entries come after them. Shared fragments keep the
 * parameter lists alike: kParameterColumns, which embeds kCanValue, gives the same first 18
 * columns, and kOwnParameters gives the same joins and filters. Each hierarchical query prefixes a
 * db::TreeWalk, whose result the appended select reads as tree, with its level and walk_order.
 */
#include "server/directory/resources_statements.h"

#include <string>

#include "platform/db/tree_walk.h"

namespace talvex::directory {
namespace {

using db::otFloat;
using db::otInteger;
using db::otString;
using statements::kCanValue;

// The first 18 columns of a parameter list (param_id to mu_visible) over allparameters p, its
// resource link rp, its unit m and its kind k.
const std::string kParameterColumns =
    std::string("select p.param_id, cast(p.parameter_kind as varchar) parameter_kind,"
                " k.descr kind_name, p.mu_id, m.mu_name, p.name, p.descr, rp.rs_id, ") +
    kCanValue +
    " canvalue, coalesce(rp.rs_ident, 0) rs_ident, coalesce(rp.rs_ident_order, 0) rs_ident_order,"
    " coalesce(m.pattern, 0) pattern, p.code_name, rp.name_prefix, rp.name_suffix, rp.show_null,"
    " rp.null_value, rp.mu_visible";
// The resource's own parameters (native) not deleted, with their unit and kind; those whose
// unit is gone are left out, as they are in a join.
constexpr char kOwnParameters[] =
    " join allparameters p on p.param_id = rp.param_id and p.inuse > -1"
    " left join measuring_unit m on m.mu_id = p.mu_id"
    " left join parameter_kind k on k.class_id = p.parameter_kind"
    " where rp.native = 1 and (p.mu_id is null or m.mu_id is not null)";

// A resource as the tree's display name reads it: resources of enterprise group 1 below the
// trees' tops.
constexpr char kDisplayRow[] =
    "select r.rs_id, r.rs_parent parent, r.name, r.descr from resources r"
    " where r.enterprise_group = 1 and r.rs_parent > 0";

// The units', resources', parameters' and display names' entries; the set appends the
// technological model's.
std::vector<db::StatementDef> UnitAndTreeStatements() {
  // Each conversion rule is stored once per pair, from mu_id_from to mu_id_to. qGetBackMURules
  // swaps the rates, so a stored row 3→5 with rate_from 1 and rate_to 1000 reads, for unit 5, as
  // mu_id_to 3 with rate_from 1000 and rate_to 1. qUpdateMURule retargets the rule
  // MU_ID_FROM→OLD_MU_ID_TO, or inserts MU_ID_FROM→MU_ID_TO when no such rule exists.
  // qDeleteMURule refuses with -20010 when the target's parent is the source; a missing target
  // reads as parent -1. qGetAvailableMUList offers levels 1 to 3 below PARENT, minus MU_ID, its
  // children and any unit already ruled to or from it.
  return {
    // Measurement units. The unit -1 (a parameter's unit until the client gives one) is no
    // list's.
    {"QGetMUList",
     "select mu_id, mu_name, pattern,"
     " get_vocab_value(get_vocab_id('Pub_Pattern'), pattern) pattern_descr"
     " from measuring_unit where mu_id > 0 order by mu_name, mu_id"},
    {"QInsertMU", "insert into measuring_unit (mu_name) values (null) returning mu_id into :MU_ID",
     {{"MU_ID", otInteger}}},
    {"QDeleteMU", "delete from measuring_unit where mu_id = :MU_ID", {{"MU_ID", otInteger}}},
    {"QUpdateMU",
     "update measuring_unit set mu_name = :MU_NAME, pattern = :PATTERN, parent = :PARENT,"
     " mu_descr = :MU_DESCR where mu_id = :MU_ID",
     {{"MU_NAME", otString}, {"PATTERN", otInteger}, {"PARENT", otInteger},
      {"MU_DESCR", otString}, {"MU_ID", otInteger}}},

    // Conversion rules, as seen from the unit MU_ID.
    {"qGetMURules",
     "select c.mu_id_to, m.mu_name, c.rate_from, c.rate_to from measuring_unit_convert c"
     " join measuring_unit m on m.mu_id = c.mu_id_to where c.mu_id_from = :MU_ID"
     " order by m.mu_name, c.mu_id_to",
     {{"MU_ID", otInteger}}},
    {"qGetBackMURules",
     "select c.mu_id_from mu_id_to, m.mu_name, c.rate_to rate_from, c.rate_from rate_to"
     " from measuring_unit_convert c join measuring_unit m on m.mu_id = c.mu_id_from"
     " where c.mu_id_to = :MU_ID order by m.mu_name, c.mu_id_from",
     {{"MU_ID", otInteger}}},
    // The subtree of PARENT three levels deep, without MU_ID, its children and the units a
    // rule already joins to it.
    {"qGetAvailableMUList",
     db::TreeWalk("measuring_unit", "v.mu_id, v.mu_name, v.pattern, v.parent, v.mu_descr",
                  "mu_id", "parent", "v.mu_id = :PARENT") +
         "select mu_id, mu_name, pattern, parent, mu_descr from tree"
         " where (level between 1 and 3) and mu_id > 0 and mu_id <> :MU_ID"
         " and parent <> :MU_ID"
         " and mu_id not in (select mu_id_to from measuring_unit_convert"
         " where mu_id_from = :MU_ID union select mu_id_from from measuring_unit_convert"
         " where mu_id_to = :MU_ID)"
         " order by walk_order",
     {{"PARENT", otInteger}, {"MU_ID", otInteger}}},
    {"QInsertMURule",
     "insert into measuring_unit_convert (mu_id_from, mu_id_to, rate_from, rate_to)"
     " values (:MU_ID_FROM, :MU_ID_TO, :RATE_FROM, :RATE_TO)",
     {{"MU_ID_FROM", otInteger}, {"MU_ID_TO", otInteger}, {"RATE_FROM", otFloat},
      {"RATE_TO", otFloat}}},
    {"qUpdateMURule",
     "declare\n"
     "  n integer;\n"
     "begin\n"
     "  select count(*) into n from measuring_unit_convert\n"
     "   where mu_id_from = :MU_ID_FROM and mu_id_to = :OLD_MU_ID_TO;\n"
     "  if n = 0 then\n"
     "    insert into measuring_unit_convert (mu_id_from, mu_id_to, rate_from, rate_to)\n"
     "    values (:MU_ID_FROM, :MU_ID_TO, :RATE_FROM, :RATE_TO);\n"
     "  else\n"
     "    update measuring_unit_convert\n"
     "       set mu_id_to = :MU_ID_TO, rate_from = :RATE_FROM, rate_to = :RATE_TO\n"
     "     where mu_id_from = :MU_ID_FROM and mu_id_to = :OLD_MU_ID_TO;\n"
     "  end if;\n"
     "end;",
     {{"MU_ID_FROM", otInteger}, {"OLD_MU_ID_TO", otInteger}, {"MU_ID_TO", otInteger},
      {"RATE_FROM", otFloat}, {"RATE_TO", otFloat}}},
    // A rule into one of the unit's own children was made by the system: it stays.
    {"qDeleteMURule",
     "declare\n"
     "  target_parent integer;\n"
     "begin\n"
     "  select coalesce(max(parent), -1) into target_parent from measuring_unit\n"
     "   where mu_id = :MU_ID_TO;\n"
     "  if target_parent = :MU_ID_FROM then\n"
     "    raise_application_error(-20010,\n"
     "      'Автоматически созданное правило не может быть удалено.');\n"
     "  end if;\n"
     "  delete from measuring_unit_convert\n"
     "   where mu_id_from = :MU_ID_FROM and mu_id_to = :MU_ID_TO;\n"
     "end;",
     {{"MU_ID_FROM", otInteger}, {"MU_ID_TO", otInteger}}},

    // Resources. The root (no parent) is walked through and not listed.
    {"QGetResourceCheckList",
     db::TreeWalk("resources", "v.rs_id, v.rs_parent, v.name, v.enterprise_group", "rs_id",
                  "rs_parent", "v.rs_id = 0") +
         "select t.rs_id, t.rs_parent, t.name,"
         " (select count(*) from group_resources g"
         " where g.rs_id = t.rs_id and g.pg_id = :PG_ID) ischecked"
         " from tree t where t.rs_parent is not null and t.enterprise_group = :ENT_GRP"
         " order by t.walk_order",
     {{"PG_ID", otInteger}, {"ENT_GRP", otInteger}}},
    // The database gives the new resource its system name.
    {"QInsertResource",
     "insert into resources (rs_parent) values (:RS_PARENT)"
     " returning rs_id, descr into :RS_ID, :DESCR",
     {{"RS_PARENT", otInteger}, {"RS_ID", otInteger}, {"DESCR", otString}}},
    {"QUpdateResource",
     "update resources set rs_parent = :RS_PARENT, name = :NAME,"
     " enterprise_group = :ENTERPRISE_GROUP, descr = :DESCR where rs_id = :RS_ID",
     {{"RS_PARENT", otInteger}, {"NAME", otString}, {"ENTERPRISE_GROUP", otInteger},
      {"DESCR", otString}, {"RS_ID", otInteger}}},
    {"QDeleteResource", "delete from resources where rs_id = :RS_ID", {{"RS_ID", otInteger}}},
    {"QGetGPResources", "select rs_id from group_resources where pg_id = :PG_ID order by rs_id",
     {{"PG_ID", otInteger}}},

    // Parameters.
    {"QGetEntGroups",
     "select class_id, descr from parameter_kind where enterprise_group_id = :GP"
     " order by class_id",
     {{"GP", otInteger}}},
    {"QGetParameters",
     kParameterColumns +
         ", coalesce(p.docprop_kind, -1) docprop_kind, p.docprop_object, p.docprop_sql,"
         " coalesce(p.docprop_multi, 0) docprop_multi, coalesce(p.doc_format, 0) doc_format,"
         " coalesce(p.docprop_rule_parent, 0) docprop_rule_parent,"
         " coalesce(p.docprop_rule_child, 0) docprop_rule_child, p.default_value"
         " from resources_parameters rp" +
         kOwnParameters + " and rp.rs_id = :RS_ID order by rp.show_order, p.param_id",
     {{"RS_ID", otInteger}}},
    // The ancestors of RS_ID, walked up (the resource itself is level 1).
    {"QGetParentParameters",
     db::TreeWalk("resources", "v.rs_id, v.rs_parent", "rs_parent", "rs_id", "v.rs_id = :RS_ID") +
         kParameterColumns +
         ", p.docprop_kind from tree t join resources_parameters rp on rp.rs_id = t.rs_id" +
         kOwnParameters + " and t.level > 1 order by t.walk_order, rp.show_order, p.param_id",
     {{"RS_ID", otInteger}}},
    {"QInsertNewParameter",
     "begin\n"
     "  insert into allparameters (parameter_kind, inuse, code_name, docprop_kind, mu_id)\n"
     "  values (:PARAMETER_TYPE_ID, 0, null, 1, -1)\n"
     "  returning param_id, code_name into :PARAM_ID, :CODE_NAME;\n"
     "  insert into resources_parameters (param_id, rs_id) values (:PARAM_ID, :RS_ID);\n"
     "end;",
     {{"PARAMETER_TYPE_ID", otInteger}, {"RS_ID", otInteger}, {"PARAM_ID", otInteger},
      {"CODE_NAME", otString}}},
    {"QInsertParameter",
     "begin\n"
     "  if is_param_code_name_valid(:CODE_NAME, 1) <> 0 then\n"
     "    raise_application_error(-20020,\n"
     "      'same code name of parameter is assigned for other parameter type');\n"
     "  end if;\n"
     "  insert into allparameters (parameter_kind, mu_id, name, descr, inuse, code_name)\n"
     "  values (:PARAMETERTYPE_ID, :MU_ID, :NAME, :DESCR, 0, :CODE_NAME)\n"
     "  returning param_id into :PARAM_ID;\n"
     "  insert into resources_parameters (param_id, rs_id, rs_ident, rs_ident_order,\n"
     "    name_prefix, name_suffix, show_null, null_value, mu_visible, show_order)\n"
     "  values (:PARAM_ID, :RS_ID, :RS_IDENT, :RS_IDENT_ORDER, :NAME_PREFIX, :NAME_SUFFIX,\n"
     "    :SHOW_NULL, :NULL_VALUE, :MU_VISIBLE, :RS_IDENT_ORDER);\n"
     "end;",
     {{"PARAMETERTYPE_ID", otInteger}, {"NAME", otString}, {"DESCR", otString},
      {"MU_ID", otInteger}, {"RS_ID", otInteger}, {"RS_IDENT", otInteger},
      {"RS_IDENT_ORDER", otInteger}, {"CODE_NAME", otString}, {"NAME_PREFIX", otString},
      {"NAME_SUFFIX", otString}, {"SHOW_NULL", otInteger}, {"NULL_VALUE", otString},
      {"MU_VISIBLE", otInteger}, {"PARAM_ID", otInteger}}},
    {"QUpdateParameter",
     "begin\n"
     "  if is_param_code_name_valid(:CODE_NAME, 1) <> 0 then\n"
     "    raise_application_error(-20021,\n"
     "      'same code name of parameter is assigned for other parameter type');\n"
     "  end if;\n"
     "  update allparameters\n"
     "     set mu_id = :MU_ID, name = :NAME, descr = :DESCR, parameter_kind = :PARAMETER_KIND,\n"
     "         code_name = :CODE_NAME, docprop_kind = :DOCPROP_KIND,\n"
     "         docprop_object = :DOCPROP_OBJECT, docprop_sql = :DOCPROP_SQL,\n"
     "         docprop_multi = :DOCPROP_MULTI, doc_format = :DOC_FORMAT,\n"
     "         docprop_rule_parent = :DOCPROP_RULE_PARENT,\n"
     "         docprop_rule_child = :DOCPROP_RULE_CHILD, default_value = :DEFAULT_VALUE,\n"
     "         docprop_fpath = :DOCPROP_FPATH\n"
     "   where param_id = :PARAM_ID;\n"
     "  update resources_parameters\n"
     "     set rs_ident = :RS_IDENT, rs_ident_order = :RS_IDENT_ORDER,\n"
     "         name_prefix = :NAME_PREFIX, name_suffix = :NAME_SUFFIX, show_null = :SHOW_NULL,\n"
     "         null_value = :NULL_VALUE, mu_visible = :MU_VISIBLE, show_order = :RS_IDENT_ORDER\n"
     "   where param_id = :PARAM_ID;\n"
     "end;",
     {{"PARAM_ID", otInteger}, {"PARAMETER_KIND", otInteger}, {"NAME", otString},
      {"DESCR", otString}, {"MU_ID", otInteger}, {"RS_IDENT", otInteger},
      {"RS_IDENT_ORDER", otInteger}, {"CODE_NAME", otString}, {"NAME_PREFIX", otString},
      {"NAME_SUFFIX", otString}, {"SHOW_NULL", otInteger}, {"NULL_VALUE", otString},
      {"MU_VISIBLE", otInteger}, {"DOCPROP_KIND", otInteger}, {"DOCPROP_OBJECT", otString},
      {"DOCPROP_SQL", otString}, {"DOCPROP_MULTI", otInteger}, {"DOC_FORMAT", otInteger},
      {"DOCPROP_RULE_PARENT", otInteger}, {"DOCPROP_RULE_CHILD", otInteger},
      {"DEFAULT_VALUE", otString}, {"DOCPROP_FPATH", otString}}},
    // A parameter in use is only marked deleted.
    {"QDeleteParameter",
     "declare\n"
     "  in_use integer;\n"
     "begin\n"
     "  select coalesce(max(inuse), 0) into in_use from allparameters where param_id = :PARAM_ID;\n"
     "  if in_use > 0 then\n"
     "    update allparameters set inuse = -1 where param_id = :PARAM_ID;\n"
     "  else\n"
     "    delete from allparameters where param_id = :PARAM_ID;\n"
     "  end if;\n"
     "end;",
     {{"PARAM_ID", otInteger}}},
    {"QDeleteNameParameters",
     "delete from resources_parameters where rs_id = :RS_ID and native = 0",
     {{"RS_ID", otInteger}}},
    {"QUpdateNameParameter",
     "insert into resources_parameters (param_id, rs_id, rs_ident, rs_ident_order, name_prefix,"
     " name_suffix, show_null, null_value, mu_visible, show_order, native)"
     " values (:PARAM_ID, :RS_ID, :RS_IDENT, :RS_IDENT_ORDER, :NAME_PREFIX, :NAME_SUFFIX,"
     " :SHOW_NULL, :NULL_VALUE, :MU_VISIBLE, :RS_IDENT_ORDER, 0)",
     {{"PARAM_ID", otInteger}, {"RS_ID", otInteger}, {"RS_IDENT", otInteger},
      {"RS_IDENT_ORDER", otInteger}, {"NAME_PREFIX", otString}, {"NAME_SUFFIX", otString},
      {"SHOW_NULL", otInteger}, {"NULL_VALUE", otString}, {"MU_VISIBLE", otInteger}}},

    // Permitted values: a head entry per parameter in 'Res_values' (named by the parameter's
    // id, valued by its name) and one child per value. Only entries of 'Res_values' change.
    {"QAddCanValue",
     "declare\n"
     "  res_values integer;\n"
     "  head integer;\n"
     "begin\n"
     "  res_values := get_vocab_id('Res_values');\n"
     "  select min(value_id) into head from vocabs\n"
     "   where vocab_id = res_values and parent = 0 and name = cast(:PARAM_ID as varchar);\n"
     "  if head is null then\n"
     "    insert into vocabs (vocab_id, parent, name, value)\n"
     "    values (res_values, 0, cast(:PARAM_ID as varchar),\n"
     "            (select name from allparameters where param_id = :PARAM_ID))\n"
     "    returning value_id into head;\n"
     "  end if;\n"
     "  insert into vocabs (vocab_id, parent) values (res_values, head)\n"
     "  returning value_id into :VALUE_ID;\n"
     "end;",
     {{"PARAM_ID", otInteger}, {"VALUE_ID", otInteger}}},
    {"QDeleteCanValue",
     "declare\n"
     "  res_values integer;\n"
     "  head integer;\n"
     "begin\n"
     "  res_values := get_vocab_id('Res_values');\n"
     "  select max(parent) into head from vocabs\n"
     "   where vocab_id = res_values and value_id = :VALUEID;\n"
     "  delete from vocabs where vocab_id = res_values and value_id = :VALUEID;\n"
     "  if head > 0 then\n"
     "    delete from vocabs h where h.vocab_id = res_values and h.value_id = head\n"
     "       and not exists (select 1 from vocabs c where c.parent = head);\n"
     "  end if;\n"
     "end;",
     {{"VALUEID", otInteger}}},
    {"QUpdateCanValue",
     "update vocabs set value = :VALUE"
     " where value_id = :VALUE_ID and vocab_id = get_vocab_id('Res_values')",
     {{"VALUE", otString}, {"VALUE_ID", otInteger}}},

    // Tree display names: a resource by system name, then its parents by id.
    {"qGetResTreeDisplayValue", std::string(kDisplayRow) + " and r.descr = :DESCR order by r.rs_id",
     {{"DESCR", otString}}},
    {"qGetResTreeDisplayParent", std::string(kDisplayRow) + " and r.rs_id = :RS_ID",
     {{"RS_ID", otInteger}}},
  };
}

// Puts this file's entries first and the process model's after them, so the set receives the
// combined list in that order; it is called only by kStatements' initializer.
std::vector<db::StatementDef> AllStatements() {
  // Among these entries, QDeleteParameter sets inuse to -1 when it is above 0, which
  // kOwnParameters then hides, and deletes the parameter otherwise. QInsertParameter and
  // QUpdateParameter raise -20020 or -20021 before writing anything when is_param_code_name_valid
  // answers nonzero. Permitted values sit under one head entry per parameter. QAddCanValue creates
  // the head on first use, then adds an empty child and returns its id. QDeleteCanValue removes a
  // child, then removes its head once no child is left: with head 100 over 101 and 102, deleting
  // 101 keeps 100, and deleting 102 afterwards removes it.
  std::vector<db::StatementDef> entries = UnitAndTreeStatements();
  // ProcessModelStatements returns a new vector, whose entries are copied onto the end of entries
  // below.
  std::vector<db::StatementDef> model = statements::ProcessModelStatements();
  entries.insert(entries.end(), model.begin(), model.end());
  return entries;
}

// Built during static initialization from AllStatements under the name "resources". As a
// namespace-scope const it lives for the whole program, so the reference that ResourcesStatements
// returns stays valid.
const db::StatementSet kStatements("resources", AllStatements());

}  // namespace

// Every call returns the same set object; no copy is made.
const db::StatementSet& ResourcesStatements() { return kStatements; }

}  // namespace talvex::directory
