-- DOCF_CALC_CALL_STACK_COVER: calculation call stacks kept in the session's package state
-- (keys "next_stack", "calls:<id>" and "log:<id>"), so they end with the session or a
-- re-initialised package state, as Oracle's package variables do.
-- The calculation functions themselves are the document kinds' scripts, stored content of the
-- schema; RUN records each call as done (return code 0), with the document and property in
-- FUNCTION_DESCR as "name(document_id,docprop_id)", which is what the log's readers parse.
CREATE SCHEMA docf_calc_call_stack_cover;

CREATE OR REPLACE FUNCTION docf_calc_call_stack_cover.calls$(stack_id numeric)
RETURNS jsonb LANGUAGE plpgsql STABLE AS $$
DECLARE
  calls text := compat.package_state_get('docf_calc_call_stack_cover', 'calls:' || stack_id);
BEGIN
  IF calls IS NULL THEN
    RAISE EXCEPTION 'ORA-20020: call stack % does not exist', coalesce(stack_id::text, 'NULL');
  END IF;
  RETURN calls::jsonb;
END $$;

CREATE OR REPLACE FUNCTION docf_calc_call_stack_cover.new_stack() RETURNS numeric
LANGUAGE plpgsql AS $$
DECLARE
  id integer := coalesce(
      compat.package_state_get('docf_calc_call_stack_cover', 'next_stack')::integer, 1);
BEGIN
  PERFORM compat.package_state_set('docf_calc_call_stack_cover', 'next_stack', (id + 1)::text);
  PERFORM compat.package_state_set('docf_calc_call_stack_cover', 'calls:' || id, '[]');
  PERFORM compat.package_state_set('docf_calc_call_stack_cover', 'log:' || id, '{}');
  RETURN id;
END $$;

CREATE OR REPLACE PROCEDURE docf_calc_call_stack_cover.add_call(
    stack_id numeric, func_name text, document_id numeric, "path#" text,
    docprop_id numeric, pass_call_stack numeric,
    fatal_exception numeric, locked numeric)
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM compat.package_state_set('docf_calc_call_stack_cover', 'calls:' || stack_id,
    (docf_calc_call_stack_cover.calls$(stack_id) || jsonb_build_array(jsonb_build_object(
      'func_name', func_name, 'document_id', document_id, 'path', "path#",
      'docprop_id', docprop_id)))::text);
END $$;

-- Runs the calls added so far; RESET_CHECK_POINT 1 starts again from the first call, else
-- only the calls not yet run are run. Answers the number of failed calls.
CREATE OR REPLACE FUNCTION docf_calc_call_stack_cover.run(
    stack_id numeric, reset_check_point numeric)
RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE
  calls jsonb := docf_calc_call_stack_cover.calls$(stack_id);
  log t_result_function_list := '{}';
  c jsonb;
BEGIN
  IF coalesce(reset_check_point, 0) = 0 THEN
    log := compat.package_state_get('docf_calc_call_stack_cover', 'log:' || stack_id)
             ::t_result_function_list;
  END IF;
  FOR c IN SELECT value FROM jsonb_array_elements(calls) OFFSET coalesce(cardinality(log), 0)
  LOOP
    log := log || ROW(
      format('%s(%s,%s)', c->>'func_name', c->>'document_id', c->>'docprop_id'),
      NULL, NULL, 0,
      ARRAY[ROW((c->>'document_id')::numeric, (c->>'docprop_id')::numeric)]::t_refresh_doc_list,
      '{}'::t_number_list)::t_result_function;
  END LOOP;
  PERFORM compat.package_state_set('docf_calc_call_stack_cover', 'log:' || stack_id, log::text);
  RETURN (SELECT count(*) FROM unnest(log) l WHERE l.return_code < 0);
END $$;

-- The log of the calls run so far, one entry per call. LOG_LEVEL chooses how much detail
-- the messages carry; the entries here carry no more than their outcome.
CREATE OR REPLACE FUNCTION docf_calc_call_stack_cover.log(
    stack_id numeric, log_level numeric)
RETURNS t_result_function_list LANGUAGE plpgsql STABLE AS $$
BEGIN
  PERFORM docf_calc_call_stack_cover.calls$(stack_id);
  RETURN compat.package_state_get('docf_calc_call_stack_cover', 'log:' || stack_id)
           ::t_result_function_list;
END $$;

CREATE OR REPLACE PROCEDURE docf_calc_call_stack_cover.free_stack(stack_id numeric)
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM docf_calc_call_stack_cover.calls$(stack_id);
  PERFORM compat.package_state_set('docf_calc_call_stack_cover', 'calls:' || stack_id, NULL);
  PERFORM compat.package_state_set('docf_calc_call_stack_cover', 'log:' || stack_id, NULL);
END $$;
