-- Object and collection types that the packages take and return.
-- An Oracle object type is a composite type; a collection (TABLE OF ...) is a domain over an
-- array of its element, so that the Oracle name stays visible in the catalog (the access layer
-- finds an instance's structure by that name). Arrays index from 1 here, as Oracle's
-- collections do. Attribute names that hold '#' are quoted.

-- Scalar collections.
CREATE DOMAIN t_number_list AS numeric[];
CREATE DOMAIN t_string_list AS text[];  -- pieces of up to 2000 characters
CREATE DOMAIN t_varchar2s AS text[];    -- pieces of up to 256 characters

-- Values of formalized documents (PKG_VALUES): the three parts of one value, which
-- doc_properties keeps as three rows (multi 0, 1 and 2).
CREATE TYPE t_docf_prop_value AS (
  document_id numeric,
  docprop_id numeric,
  plural numeric,
  "doc_prop_value#multi_0" text,
  "doc_prop_value#multi_1" text,
  "doc_prop_value#multi_2" text);
CREATE DOMAIN t_docf_prop_values AS t_docf_prop_value[];

-- One piece of a long value: the pieces of one value, in order_num order, make its text.
CREATE TYPE t_docf_prop_var AS (
  document_id numeric,
  docprop_id numeric,
  plural numeric,
  order_num numeric,
  doc_prop_clob text);
CREATE DOMAIN t_docf_prop_var_list AS t_docf_prop_var[];

-- A reference to write: action 1 adds it, -1 removes it.
CREATE TYPE t_docf_ref_value AS (
  docsource_id$ numeric,
  docpropsource_id$ numeric,
  doctarget_id$ numeric,
  action numeric);
CREATE DOMAIN t_docf_ref_value_list AS t_docf_ref_value[];

CREATE TYPE t_docf_val AS (
  document_id$ numeric,
  val_list$ t_docf_prop_values,
  ref_list$ t_docf_ref_value_list,
  clob_list$ t_docf_prop_var_list);
CREATE DOMAIN t_docf_val_list AS t_docf_val[];

CREATE TYPE t_docf_nested_val AS (
  docsource_id$ numeric,
  docpropsource_id$ numeric,
  dockind_id$ numeric,
  docf_list$ t_docf_val_list);
CREATE DOMAIN t_docf_nested_val_list AS t_docf_nested_val[];

-- A reference read back, with the target's name and the name of its kind.
CREATE TYPE t_docf_ref_query AS (
  docpropsource_id$ numeric,
  doctarget_id$ numeric,
  doc_name$ text,
  doc_kind_name$ text);
CREATE DOMAIN t_docf_ref_queries AS t_docf_ref_query[];

-- The log of a calculation call stack (DOCF_CALC_CALL_STACK_COVER) and refresh lists.
CREATE TYPE t_refresh_doc AS (document_id numeric, docprop_id numeric);
CREATE DOMAIN t_refresh_doc_list AS t_refresh_doc[];

CREATE TYPE t_result_function AS (
  function_descr text,
  ora_err_mess text,
  user_mess text,
  return_code numeric,
  refresh_doc_list t_refresh_doc_list,
  err_prop_list t_number_list);
CREATE DOMAIN t_result_function_list AS t_result_function[];

-- Names to resolve in a search statement (DOCUMENTS.DOCF_SEARCH_XML_STRING).
CREATE TYPE t_docf_search_dyn_bind_element AS (
  data_kind numeric,
  s_param text,
  n_param numeric,
  ref_var numeric);
CREATE DOMAIN t_docf_search_dyn_bind_data AS t_docf_search_dyn_bind_element[];

-- Document-kind settings (PKG_PROPERTIES).
CREATE TYPE t_propevent_doc AS (
  docprop_id numeric,
  doceventkind_id numeric,
  dockind_id numeric,
  docprop_notnull numeric,
  docprop_visible numeric,
  docprop_repeat numeric,
  docprop_runscript text,
  docprop_rule numeric,
  docprop_unique numeric);
CREATE DOMAIN t_propevent_doc_list AS t_propevent_doc[];

CREATE TYPE t_dockindname AS (
  docprop_id numeric,
  name_prefix text,
  name_suffix text,
  multi_count numeric,
  show_null numeric,
  null_value text);
CREATE DOMAIN t_dockindname_list AS t_dockindname[];

-- Parameter objects of the XML export (PKG_XML_REPL): inputs, and the XML in pieces.
CREATE TYPE t_doc_fetch AS (
  id$ numeric,
  doc_id t_number_list,
  prop_var text,
  prop_id t_string_list,
  job_num numeric,
  cc t_string_list);

CREATE TYPE t_doc_fetch_properties AS (
  doc_val$ text,
  plist text,
  object_list t_string_list,
  job_num numeric,
  cc_p t_string_list,
  cc_v t_string_list);

-- Queries of a report file (PKG_MDB_REPORT.CREATE_REPORT).
CREATE TYPE t_query_rep AS (
  number_report numeric,
  query text,
  xml_flag numeric,
  table_name text);
CREATE DOMAIN t_query_rep_list AS t_query_rep[];

-- A report criterion (TYPES_CRITERIES): its name, two numbers and three texts.
CREATE TYPE t_docf_criteria AS (
  cr_name text,
  "cr_number#0" numeric,
  "cr_number#1" numeric,
  "cr_value#0" text,
  "cr_value#1" text,
  "cr_value#2" text);
CREATE DOMAIN t_docf_criteries AS t_docf_criteria[];
