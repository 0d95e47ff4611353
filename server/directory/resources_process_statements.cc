// The entries of the set "resources" for the technological model: zones, processes and their
// parameters, resource groups and theirs, roles, parameter kinds and routes. Blocks the object
// commits after (the access layer runs no COMMIT inside a block) say so in the operation's
// row; the others stay pending in the client's session.
#include <string>
#include <vector>

#include "server/directory/resources_statements.h"

namespace talvex::directory::statements {
namespace {

using db::otInteger;
using db::otString;

// Exchanges the orders of ID1 and ID2 in three updates through a free value (one above the
// greatest order of the table, 1 when it is empty). An id without a row fails the block
// (no data found) before it changes anything; an id with itself keeps its order.
db::StatementDef SwapOrders(const std::string& name, const std::string& table,
                            const std::string& id, const std::string& order) {
  const std::string set = "  update " + table + " set " + order + " = ";
  return {name,
          "declare\n"
          "  free_order integer;\n"
          "  order1 integer;\n"
          "  order2 integer;\n"
          "begin\n"
          "  select coalesce(max(" + order + "), 0) + 1 into free_order from " + table + ";\n"
          "  select " + order + " into order1 from " + table + " where " + id + " = :ID1;\n"
          "  select " + order + " into order2 from " + table + " where " + id + " = :ID2;\n" +
              set + "free_order where " + id + " = :ID1;\n" +
              set + "order1 where " + id + " = :ID2;\n" +
              set + "order2 where " + id + " = :ID1;\n"
          "end;",
          {{"ID1", otInteger}, {"ID2", otInteger}}};
}

// The parameters of a process or a resource group (`link` holds them by the column `owner`,
// bound under the same name) that have a unit, whatever their use, by display order.
db::StatementDef OwnedParameters(const std::string& name, const std::string& link,
                                 const std::string& owner) {
  return {name,
          std::string("select p.param_id, p.mu_id, m.mu_name, p.name, p.descr, p.inuse,"
                      " p.show_order, cast(") +
              kCanValue + " as varchar) canvalue, m.pattern, p.code_name from " + link +
              " l join allparameters p on p.param_id = l.param_id"
              " join measuring_unit m on m.mu_id = p.mu_id where l." + owner + " = :" + owner +
              " order by p.show_order, p.param_id",
          {{owner, otInteger}}};
}

// A new parameter of type `type` linked to its owner in `link`, unless a parameter of another
// type has its code name.
db::StatementDef InsertOwnedParameter(const std::string& name, const std::string& type,
                                      const std::string& link, const std::string& owner) {
  return {name,
          "declare\n"
          "  new_id integer;\n"
          "begin\n"
          "  if is_param_code_name_valid(:CODE_NAME, " + type + ") <> 0 then\n"
          "    raise_application_error(-20020,\n"
          "      'same code name of parameter is assigned for other parameter type');\n"
          "  end if;\n"
          "  insert into allparameters (mu_id, name, descr, show_order, canvalue, code_name)\n"
          "  values (:MU_ID, :NAME, :DESCR, :SHOW_ORDER, null, :CODE_NAME)\n"
          "  returning param_id into new_id;\n"
          "  insert into " + link + " (" + owner + ", param_id) values (:" + owner +
              ", new_id);\n"
          "end;",
          {{owner, otInteger}, {"MU_ID", otInteger}, {"NAME", otString}, {"DESCR", otString},
           {"SHOW_ORDER", otInteger}, {"CODE_NAME", otString}}};
}

// A parameter with its link in `link` and its roles.
db::StatementDef DeleteOwnedParameter(const std::string& name, const std::string& link) {
  return {name,
          "begin\n"
          "  delete from " + link + " where param_id = :PARAM_ID;\n"
          "  delete from allparameters where param_id = :PARAM_ID;\n"
          "  delete from roles_parameter where param_id = :PARAM_ID;\n"
          "end;",
          {{"PARAM_ID", otInteger}}};
}

}  // namespace

std::vector<db::StatementDef> ProcessModelStatements() {
  return {
      // Zones. The zone row is taken first without waiting: a zone another session holds
      // answers ORA-00054 at once.
      {"QGetZones", "select zone_id, zone_name, zone_descr from zones order by zone_name, zone_id"},
      {"QInsertZone",
       "insert into zones (zone_name, zone_descr) values (:ZNAME, :DESCR)"
       " returning zone_id into :ZONE_ID",
       {{"ZNAME", otString}, {"DESCR", otString}, {"ZONE_ID", otInteger}}},
      {"QUpdateZone",
       "declare\n"
       "  held integer;\n"
       "begin\n"
       "  select count(*) into held\n"
       "    from (select zone_id from zones where zone_id = :ID for update nowait) z;\n"
       "  update zones set zone_name = :ZNAME, zone_descr = :DESCR where zone_id = :ID;\n"
       "end;",
       {{"ZNAME", otString}, {"DESCR", otString}, {"ID", otInteger}}},
      // The parameters of the zone's processes and of their resource groups, then the zone
      // (its processes, their groups, links, roles and routes go with it).
      {"QDeleteZone",
       "declare\n"
       "  held integer;\n"
       "begin\n"
       "  select count(*) into held\n"
       "    from (select zone_id from zones where zone_id = :ID for update nowait) z;\n"
       "  delete from allparameters where param_id in (\n"
       "    select pp.param_id from processes_parameters pp\n"
       "      join processes p on p.process_id = pp.process_id where p.zone_id = :ID\n"
       "    union\n"
       "    select gp.param_id from processgpresources_parameters gp\n"
       "      join process_groupresources g on g.pg_id = gp.pg_id\n"
       "      join processes p on p.process_id = g.process_id where p.zone_id = :ID);\n"
       "  delete from zones where zone_id = :ID;\n"
       "end;",
       {{"ID", otInteger}}},

      // Processes of a zone in execution order.
      {"QGetProcesses",
       "select process_id, execution_order, process_descr, get_traceproc_str(process_id) trace,"
       " intype, outtype, process_notes from processes where zone_id = :ZONE_ID"
       " order by execution_order, process_id",
       {{"ZONE_ID", otInteger}}},
      SwapOrders("QSwapProcesses", "processes", "process_id", "execution_order"),
      {"qUpdateProcessOrder",
       "update processes set execution_order = :NEW_ORDER where process_id = :ID",
       {{"NEW_ORDER", otInteger}, {"ID", otInteger}}},
      // The process's parameters with their own rows, its roles and the process.
      {"QDeleteProcess",
       "begin\n"
       "  delete from allparameters where param_id in\n"
       "    (select param_id from processes_parameters where process_id = :PROCESS_ID);\n"
       "  delete from roles_process where process_id = :PROCESS_ID;\n"
       "  delete from processes where process_id = :PROCESS_ID;\n"
       "end;",
       {{"PROCESS_ID", otInteger}}},
      {"QInsertProcess",
       "insert into processes (zone_id, execution_order, process_descr, process_notes, intype,"
       " outtype) values (:ZONE_ID, :EXECUTION_ORDER, :PROCESS_DESCR, :PROCESS_NOTES, :INTYPE,"
       " :OUTTYPE)",
       {{"ZONE_ID", otInteger}, {"EXECUTION_ORDER", otInteger}, {"PROCESS_DESCR", otString},
        {"PROCESS_NOTES", otString}, {"INTYPE", otInteger}, {"OUTTYPE", otInteger}}},
      {"QUpdateProcess",
       "update processes set process_descr = :PROCESS_DESCR, process_notes = :PROCESS_NOTES,"
       " intype = :INTYPE, outtype = :OUTTYPE where process_id = :PROCESS_ID",
       {{"PROCESS_ID", otInteger}, {"PROCESS_DESCR", otString}, {"PROCESS_NOTES", otString},
        {"INTYPE", otInteger}, {"OUTTYPE", otInteger}}},

      // Parameters of processes (type 2) and of resource groups (type 3).
      OwnedParameters("QGetParametersPP", "processes_parameters", "PROCESS_ID"),
      SwapOrders("qSwapProcParams", "allparameters", "param_id", "show_order"),
      {"qUpdateProcParamOrder",
       "update allparameters set show_order = :NEW_ORDER where param_id = :ID",
       {{"NEW_ORDER", otInteger}, {"ID", otInteger}}},
      InsertOwnedParameter("QInsertParameterPP", "2", "processes_parameters", "PROCESS_ID"),
      DeleteOwnedParameter("qDeleteProcParams", "processes_parameters"),
      {"qUpdateProcParams",
       "begin\n"
       "  if is_param_code_name_valid(:CODE_NAME, :PARAM_TYPE) <> 0 then\n"
       "    raise_application_error(-20020,\n"
       "      'same code name of parameter is assigned for other parameter type');\n"
       "  end if;\n"
       "  update allparameters\n"
       "     set name = :NAME, descr = :DESCR, mu_id = :MU_ID, code_name = :CODE_NAME\n"
       "   where param_id = :PARAM_ID;\n"
       "end;",
       {{"PARAM_ID", otInteger}, {"NAME", otString}, {"DESCR", otString}, {"MU_ID", otInteger},
        {"CODE_NAME", otString}, {"PARAM_TYPE", otInteger}}},
      OwnedParameters("qGetResParams", "processgpresources_parameters", "PG_ID"),
      InsertOwnedParameter("qInsertResParams", "3", "processgpresources_parameters", "PG_ID"),
      DeleteOwnedParameter("qDeleteResParams", "processgpresources_parameters"),

      // Resource groups of a process and the resources they hold.
      {"qGetResList",
       "select g.pg_id, g.descr, get_pg_resources(g.pg_id) res from process_groupresources g"
       " where g.process_id = :PROC_ID and exists (select 1 from group_resources gr"
       " join resources r on r.rs_id = gr.rs_id"
       " where gr.pg_id = g.pg_id and r.enterprise_group = :ENT_GRP)"
       " order by g.pg_id",
       {{"PROC_ID", otInteger}, {"ENT_GRP", otInteger}}},
      {"QAddGPR",
       "insert into process_groupresources (process_id, descr) values (:PROCESS_ID, :DESCR)"
       " returning pg_id into :PG_ID",
       {{"PROCESS_ID", otInteger}, {"DESCR", otString}, {"PG_ID", otInteger}}},
      // The group's parameters are marked deleted, not deleted; its links go with it.
      {"QDeleteGPR",
       "begin\n"
       "  update allparameters set inuse = -1 where param_id in\n"
       "    (select param_id from processgpresources_parameters where pg_id = :PG_ID);\n"
       "  delete from process_groupresources where pg_id = :PG_ID;\n"
       "end;",
       {{"PG_ID", otInteger}}},
      // The group row is taken first without waiting, as the zone's.
      {"QChangeGPR",
       "declare\n"
       "  held integer;\n"
       "begin\n"
       "  select count(*) into held\n"
       "    from (select pg_id from process_groupresources where pg_id = :PG_ID\n"
       "           for update nowait) g;\n"
       "  update process_groupresources set descr = :DESCR where pg_id = :PG_ID;\n"
       "end;",
       {{"PG_ID", otInteger}, {"DESCR", otString}}},
      {"qDelRealRes", "delete from group_resources where pg_id = :PG_ID", {{"PG_ID", otInteger}}},
      {"qInsertRealRes", "insert into group_resources (pg_id, rs_id) values (:PG_ID, :RS_ID)",
       {{"PG_ID", otInteger}, {"RS_ID", otInteger}}},

      // Roles of parameters and of processes.
      {"qGetParamRoles",
       "select role_code, canedit from roles_parameter where param_id = :PARAM_ID"
       " order by role_code",
       {{"PARAM_ID", otInteger}}},
      {"qGetProcessRoles",
       "select role_code from roles_process where process_id = :PROCESS_ID order by role_code",
       {{"PROCESS_ID", otInteger}}},
      {"qInsertProcessRole",
       "insert into roles_process (process_id, role_code) values (:PROC_ID, :ROLE_CODE)",
       {{"PROC_ID", otInteger}, {"ROLE_CODE", otInteger}}},
      {"qInsertParamRole",
       "insert into roles_parameter (param_id, role_code, canedit)"
       " values (:PARAM_ID, :ROLE_CODE, :CANEDIT)",
       {{"PARAM_ID", otInteger}, {"ROLE_CODE", otInteger}, {"CANEDIT", otInteger}}},
      {"qUpdateProcessRole",
       "update roles_process set role_code = :NEW_ROLECODE"
       " where process_id = :PROC_ID and role_code = :ROLE_CODE",
       {{"PROC_ID", otInteger}, {"ROLE_CODE", otInteger}, {"NEW_ROLECODE", otInteger}}},
      {"qUpdateParamRole",
       "update roles_parameter set role_code = :NEW_ROLECODE"
       " where param_id = :PARAM_ID and role_code = :ROLE_CODE",
       {{"PARAM_ID", otInteger}, {"ROLE_CODE", otInteger}, {"NEW_ROLECODE", otInteger}}},
      {"qUpdateCanEditRole",
       "update roles_parameter set canedit = :CANEDIT"
       " where param_id = :PARAM_ID and role_code = :ROLE_CODE",
       {{"ROLE_CODE", otInteger}, {"PARAM_ID", otInteger}, {"CANEDIT", otInteger}}},
      {"qDeleteProcessRole",
       "delete from roles_process where process_id = :PROC_ID and role_code = :ROLE_CODE",
       {{"PROC_ID", otInteger}, {"ROLE_CODE", otInteger}}},
      {"qDeleteParamRole",
       "delete from roles_parameter where param_id = :PARAM_ID and role_code = :ROLE_CODE",
       {{"PARAM_ID", otInteger}, {"ROLE_CODE", otInteger}}},

      // Parameter kinds. A kind goes into the enterprise group of the resource RS_ID (no such
      // resource: no data found).
      {"qInsertParameterKind",
       "declare\n"
       "  grp integer;\n"
       "begin\n"
       "  select enterprise_group into grp from resources where rs_id = :RS_ID;\n"
       "  insert into parameter_kind (enterprise_group_id, descr) values (grp, :DESCR)\n"
       "  returning class_id into :CLASS_ID;\n"
       "end;",
       {{"RS_ID", otInteger}, {"DESCR", otString}, {"CLASS_ID", otInteger}}},
      // The kind's unused parameters; the kind itself once none of its parameters is in use.
      {"qDeleteParameterKind",
       "declare\n"
       "  in_use integer;\n"
       "begin\n"
       "  delete from allparameters\n"
       "   where parameter_kind = :CLASS_ID and coalesce(inuse, 0) < 1;\n"
       "  select count(*) into in_use from allparameters\n"
       "   where parameter_kind = :CLASS_ID and inuse > 0;\n"
       "  if in_use = 0 then\n"
       "    delete from parameter_kind where class_id = :CLASS_ID;\n"
       "  end if;\n"
       "end;",
       {{"CLASS_ID", otInteger}}},
      // Parameters without a name (the empty name is none, as the client's binds make it):
      // marked deleted, then deleted.
      {"qClearBlankParams",
       "begin\n"
       "  update allparameters set inuse = -1 where coalesce(name, '') = '';\n"
       "  delete from allparameters where coalesce(name, '') = '';\n"
       "end;"},

      // Routes: the processes of a zone, each with its id as is_set when it follows PROC_ID.
      {"qGetTraceProcesses",
       "select p.process_id, p.process_descr,"
       " (select t.nextprocess_id from process_trace t"
       " where t.process_id = :PROC_ID and t.nextprocess_id = p.process_id) is_set"
       " from processes p where p.zone_id = :ZONE_ID order by p.execution_order, p.process_id",
       {{"ZONE_ID", otInteger}, {"PROC_ID", otInteger}}},
      {"qDeleteTraceProcess", "delete from process_trace where process_id = :PROC_ID",
       {{"PROC_ID", otInteger}}},
      {"qInsertTraceProcess",
       "insert into process_trace (process_id, nextprocess_id)"
       " values (:PROC_ID, :NEXTPROCESS_ID)",
       {{"PROC_ID", otInteger}, {"NEXTPROCESS_ID", otInteger}}},
  };
}

}  // namespace talvex::directory::statements
