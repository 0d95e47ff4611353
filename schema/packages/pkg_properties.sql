-- PKG_PROPERTIES: settings of document kinds given as collections. The functions answer 0,
-- or -1 with the error text in EMSG. (Oracle functions with OUT parameters: procedures whose
-- "return" carries the value.)
CREATE SCHEMA pkg_properties;

-- Replaces the display-name rule of the kind of the listed properties, in list order.
CREATE OR REPLACE PROCEDURE pkg_properties.change_kindnames(
    kindnames$ t_dockindname_list, OUT emsg text, OUT "return" numeric)
LANGUAGE plpgsql AS $$
DECLARE
  kinds integer[];
BEGIN
  PERFORM documents.registered_user_id();
  SELECT array_agg(DISTINCT p.dockind_id) INTO kinds
    FROM unnest(kindnames$) k JOIN doc_kind_properties p ON p.docprop_id = k.docprop_id;
  IF cardinality(kinds) > 1 THEN
    emsg := 'Свойства принадлежат разным типам документов';
    "return" := -1;
    RETURN;
  END IF;
  DELETE FROM doc_kind_name WHERE dockind_id = ANY (kinds);
  INSERT INTO doc_kind_name (dockind_id, docprop_id, name_prefix, name_suffix, multi_count,
                             show_null, null_value, show_order)
  SELECT kinds[1], k.docprop_id, k.name_prefix, k.name_suffix, k.multi_count, k.show_null,
         k.null_value, k.n - 1
    FROM unnest(kindnames$) WITH ORDINALITY AS k(docprop_id, name_prefix, name_suffix,
                                                 multi_count, show_null, null_value, n);
  "return" := 0;
END $$;

-- Stores the per-status settings of properties, replacing those of the same property and
-- status.
CREATE OR REPLACE PROCEDURE pkg_properties.change_properties(
    propevent$ t_propevent_doc_list, OUT emsg text, OUT "return" numeric)
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM documents.registered_user_id();
  BEGIN
  INSERT INTO doc_prop_events (docprop_id, doceventkind_id, dockind_id, docprop_notnull,
                               docprop_visible, docprop_repeat, docprop_runscript,
                               docprop_rule, docprop_unique)
  SELECT e.docprop_id, e.doceventkind_id, e.dockind_id, e.docprop_notnull, e.docprop_visible,
         e.docprop_repeat, nullif(e.docprop_runscript, ''), e.docprop_rule, e.docprop_unique
    FROM unnest(propevent$) e
  ON CONFLICT (docprop_id, doceventkind_id) DO UPDATE SET
    dockind_id = excluded.dockind_id, docprop_notnull = excluded.docprop_notnull,
    docprop_visible = excluded.docprop_visible, docprop_repeat = excluded.docprop_repeat,
    docprop_runscript = excluded.docprop_runscript, docprop_rule = excluded.docprop_rule,
    docprop_unique = excluded.docprop_unique;
  "return" := 0;
  EXCEPTION WHEN others THEN
    emsg := SQLERRM;
    "return" := -1;
  END;
END $$;

-- The property tree of a kind is read straight from doc_kind_properties here, so there is
-- nothing derived to rebuild; answers the number of properties of the kind.
CREATE OR REPLACE FUNCTION pkg_properties.rebuild_tree(dockind_id$ numeric)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT count(*)::numeric FROM doc_kind_properties WHERE dockind_id = dockind_id$
$$;
